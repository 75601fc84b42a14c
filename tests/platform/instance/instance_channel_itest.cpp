// Named mutexes between processes and WM_COPYDATA to a window of another process: this process
// holds the name and owns the window, instance_peer is the second process.
#include <platform/sync.h>
#include <platform/text.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// RunPeer hands this environment to the peer, so the XDG_RUNTIME_DIR set in SetUpTestSuite reaches
// it too and both processes work in the same runtime folder.
extern char** environ;

namespace {

// What the last WM_COPYDATA carried and how many have come. SetUp puts a fresh one in place, so
// the counts start at zero in each test.
struct Received {
    int count = 0;
    ULONG_PTR dwData = 0;
    std::u16string text; // cbData / 2 units, NULs included
    DWORD thread = 0;
};

// Needs no lock: Procedure fills it on the test's own thread while RunPeer or the raw-socket
// helper pumps, and the test reads it afterwards.
Received g_received;

// The block belongs to the sender and is valid only during the message, so the text is copied
// here. The 42 travels back as the result of the peer's SendMessageW, which prints it.
LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        ++g_received.count;
        g_received.dwData = cds->dwData;
        // cbData counts bytes: an empty text arrives as 2 bytes, which makes one unit, the NUL. A
        // null lpData gives an empty string.
        g_received.text.assign(static_cast<const char16_t*>(cds->lpData),
                               cds->lpData ? cds->cbData / 2 : 0);
        g_received.thread = GetCurrentThreadId();
        return 42;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// exitCode stays -1 when the peer could not be started or had to be killed after the time limit,
// and is 128 when a signal ended it. No expected code matches either.
struct PeerResult {
    int exitCode = -1;
    std::string out;
};

// Runs the peer and pumps this thread's messages until it ends.
PeerResult RunPeer(const std::vector<std::string>& args) {
    std::string outPath = std::filesystem::temp_directory_path() /
                          ("instance-peer-" + std::to_string(getpid()) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file rather than a pipe, so the peer can't block on a full pipe
    // while this thread pumps messages.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all{QEL_INSTANCE_PEER};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    PeerResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return result;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    for (int i = 0; i < 4000; ++i) { // 20 s at most
        MSG msg;
        // The peer's SendMessageW waits until Procedure has returned on this thread. Waiting for
        // the exit without pumping would leave both processes waiting for each other.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            break;
        }
        // Sleeps up to 5 ms but wakes early for a message, so a send is answered promptly and the
        // exit is still noticed soon.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    // Time ran out: the blocking waitpid after the kill reaps the child, and exitCode keeps its
    // -1.
    if (result.exitCode < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (FILE* f = std::fopen(outPath.c_str(), "r")) {
        // A line longer than the buffer comes in pieces, which are joined again here.
        std::array<char, 256> line{};
        while (std::fgets(line.data(), line.size(), f))
            result.out += line.data();
        std::fclose(f);
    }
    std::filesystem::remove(outPath);
    return result;
}

// The runtime folder and window class serve the whole suite; each test gets its own mutex name,
// window title and window.
class InstanceChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_runtime = std::filesystem::temp_directory_path() /
                    ("instance-runtime-" + std::to_string(getpid()));
        std::filesystem::create_directories(s_runtime);
        std::filesystem::permissions(s_runtime, std::filesystem::perms::owner_all);
        // Must come before the first CreateMutexW, which SetUp calls, and before any peer is
        // spawned.
        setenv("XDG_RUNTIME_DIR", s_runtime.c_str(), 1);
        WNDCLASSW wc{};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = L"InstanceChannelTest";
        RegisterClassW(&wc);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_runtime); }

    void SetUp() override {
        // The process id and a running number keep names apart between runs and tests: the second
        // test of process 1234 uses "InstanceTest-1234-2".
        static int counter = 0;
        const std::string suffix = std::to_string(getpid()) + "-" + std::to_string(++counter);
        m_name = "InstanceTest-" + suffix;
        m_title = "Instance window " + suffix;
        m_mutex = CreateMutexW(nullptr, FALSE, plat::Utf8ToWide(m_name).c_str());
        ASSERT_NE(m_mutex, nullptr);
        // Read before any other platform call can change the last error. An existing name would
        // mean another holder, and the tests rely on this process being the only one.
        ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        m_window =
            CreateWindowExW(0, L"InstanceChannelTest", plat::Utf8ToWide(m_title).c_str(),
                            WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        g_received = Received{};
    }
    void TearDown() override {
        DestroyWindow(m_window);
        // Null when the test closed the mutex itself, which avoids a second close.
        if (m_mutex)
            CloseHandle(m_mutex);
    }

    // Where the listener for this test's mutex accepts connections; the malformed requests are
    // written to it directly.
    std::string SocketPath() const {
        // Names longer than 60 characters are shortened: the tests' names stay below.
        return (s_runtime / "qel-instance" / (m_name + ".sock")).string();
    }

    static inline std::filesystem::path s_runtime;
    std::string m_name;
    std::string m_title;
    HANDLE m_mutex = nullptr;
    HWND m_window = nullptr;
};

TEST_F(InstanceChannel, TheSecondProcessFindsTheWindowAndHandsOverItsText) {
    // The camera sign lies above U+FFFF, so the peer must split it into the surrogates D83C and
    // DFA5.
    const std::string text = "/tmp/录像 folder/ch1 \xF0\x9F\x8E\xA5 20240102.h264";
    PeerResult r = RunPeer({"send", m_name, m_title, text});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "42\n");
    ASSERT_EQ(g_received.count, 1);
    EXPECT_EQ(g_received.dwData, 7u);
    EXPECT_EQ(g_received.text,
              u"/tmp/录像 folder/ch1 \U0001F3A5 20240102.h264" + std::u16string(1, u'\0'));
    EXPECT_EQ(g_received.thread, GetCurrentThreadId()); // on the window's own thread
}

TEST_F(InstanceChannel, AnEmptyTextArrivesAsItsNulAlone) {
    PeerResult r = RunPeer({"send", m_name, m_title, ""});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(g_received.count, 1);
    EXPECT_EQ(g_received.text, std::u16string(1, u'\0'));
}

TEST_F(InstanceChannel, TextOverTheBoundIsRefusedBeforeItLeaves) {
    // The peer expands this to 70000 letters, 140002 bytes with the NUL. Exit code 5 means its
    // SendMessageW returned 0 and set an error.
    PeerResult r = RunPeer({"send", m_name, m_title, "@70000"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(g_received.count, 0);
}

TEST_F(InstanceChannel, AnotherTitleFindsNoWindow) {
    PeerResult r = RunPeer({"send", m_name, m_title + " (other)", "x"});
    // The peer checks the mutex before it looks for the window, so 3 rather than 4 also shows that
    // it found the name taken.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(g_received.count, 0);
}

TEST_F(InstanceChannel, TheNameIsTakenWhileHeldAndFreeAfterTheClose) {
    PeerResult held = RunPeer({"hold", m_name, "0"});
    EXPECT_EQ(held.exitCode, 4);
    EXPECT_EQ(held.out, "taken\n");
    // The peer of the first half has ended, so this closes the last handle and the name is free
    // for the next one.
    CloseHandle(m_mutex);
    m_mutex = nullptr;
    PeerResult freed = RunPeer({"hold", m_name, "0"});
    EXPECT_EQ(freed.exitCode, 0);
    EXPECT_EQ(freed.out, "held\n");
}

// Requests that are not what a peer of ours sends: the listener answers nothing harmful,
// delivers nothing, and still serves the next request.
TEST_F(InstanceChannel, MalformedRequestsDeliverNothing) {
    // Sends one request as raw bytes, then waits up to about 2 s (200 polls of 10 ms) for an
    // answer or a hang-up.
    auto raw = [&](const std::string& bytes) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = SocketPath();
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Ends the sending side, so a listener still expecting bytes sees the end of the data
        // instead of waiting.
        shutdown(fd, SHUT_WR);
        char reply[16];
        // Pump while the listener thread reads: a valid request would send to our window.
        for (int i = 0; i < 200; ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0)
                break;
        }
        // Doesn't block, even when the polls ran out without an answer.
        recv(fd, reply, sizeof reply, MSG_DONTWAIT);
        close(fd);
    };
    // Lowest byte first: 0x7FFFFFFF becomes FF FF FF 7F.
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const std::string title = m_title;
    const std::vector<std::string> cases = {
        "garbage",
        std::string("QELX\x02", 5) + le32(title.size()) + title, // wrong magic
        std::string("QELW\x02", 5) + le32(0xFFFFFFF0u),          // title too long
        std::string("QELW\x02", 5) + le32(title.size()) + title + std::string(8, '\0') +
            le32(0x7FFFFFFFu), // data too long
        std::string("QELW\x02", 5) + le32(title.size()) + title + std::string(8, '\0') + le32(100) +
            "short",                                             // data cut off
        std::string("QELW\x09", 5) + le32(title.size()) + title, // unknown request
        std::string("QELW\x02", 5) + le32(3) + "\xFF\xFE\xFD",   // title not UTF-8
    };
    for (const std::string& bytes : cases)
        raw(bytes);
    EXPECT_EQ(g_received.count, 0);
    // A well-formed send afterwards shows the listener still works, and a count of exactly 1 that
    // no earlier request was delivered late.
    PeerResult r = RunPeer({"send", m_name, m_title, "after"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(g_received.count, 1);
}

} // namespace
