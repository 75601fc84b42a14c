// Device-file and recorded-file downloads through the exported functions against the
// fleet-server stand-in: whole files, downloads interrupted and resumed (compared with cmp),
// downloads whose connection ends, write failures (a file-size limit, /dev/full), short data
// bodies, duplicate task ids, stops from another thread, the guards, and local files named as users
// name theirs.
#include "client_test_support.h"
#include "support/UserNames.h"

#include <platform/text.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using clienttest::PumpUntil;
using clienttest::Repeater;

// What the download callbacks saw.
struct Seen {
    std::mutex lock;
    std::vector<unsigned> over;
    std::vector<std::pair<int, int>> errors;
    long dataBytes = 0;
    int lastFileSize = -1;
    int sizeInOver = -99; // GetDevFileSize from inside the end callback
    int handle = 0;
    std::vector<int> states; // connection states
};

void QELNET_CALLBACK OnDevData(uint32_t, const void*, int length, int fileSize, void* user) {
    auto* seen = static_cast<Seen*>(user);
    seen->dataBytes += length;
    seen->lastFileSize = fileSize;
}
void QELNET_CALLBACK OnDevOver(uint32_t task, void* user) {
    auto* seen = static_cast<Seen*>(user);
    int size = -1;
    seen->sizeInOver = QELNET_Client_GetDevFileSize(seen->handle, task, &size) == 0 ? size : -2;
    seen->over.push_back(task);
}
void QELNET_CALLBACK OnDevExp(int port, int error, void* user) {
    static_cast<Seen*>(user)->errors.emplace_back(port, error);
}
void QELNET_CALLBACK OnState(uint32_t, uint32_t, int state, void* user) {
    static_cast<Seen*>(user)->states.push_back(state);
}
void QELNET_CALLBACK OnRecData(uint32_t, const void*, int length, void* user) {
    static_cast<Seen*>(user)->dataBytes += length;
}
void QELNET_CALLBACK OnRecOver(uint32_t task, void* user) {
    static_cast<Seen*>(user)->over.push_back(task);
}

class DownloadTest : public clienttest::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        if (HasFatalFailure())
            return;
        m_h = LoggedIn();
        m_seen.handle = m_h;
        QELNET_Client_SetDevFileDataCB(m_h, OnDevData, &m_seen);
        QELNET_Client_SetDevFileOverCB(m_h, OnDevOver, &m_seen);
        QELNET_Client_SetDevFileExpCB(m_h, OnDevExp, &m_seen);
        QELNET_Client_SetDownRecDataCB(m_h, OnRecData, &m_seen);
        QELNET_Client_SetDownRecOverCB(m_h, OnRecOver, &m_seen);
        m_dir = fs::temp_directory_path() /
                ("qel_down_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        StandInTest::TearDown();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    std::string Local(const std::string& name) const { return (m_dir / name).string(); }

    // A source file of random bytes, made known to the stand-in under `name`.
    std::string Source(const std::string& kind, const std::string& name, size_t size,
                       unsigned seed) {
        std::mt19937 rng(seed);
        std::string bytes(size, '\0');
        for (auto& c : bytes)
            c = static_cast<char>(rng());
        const std::string path = Local("source_" + std::to_string(seed));
        std::ofstream(path, std::ios::binary) << bytes;
        std::string cmd = R"({"cmd":"file","kind":")" + kind + R"(","name":")" + name +
                          R"(","path":")" + path + "\"";
        if (kind == "dev")
            cmd += R"(,"dev":"T001")";
        EXPECT_TRUE(Server().Ok(cmd + "}"));
        return path;
    }

    static bool SameFiles(const std::string& a, const std::string& b) {
        return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
    }

    // The DownOffset (or FileOffset) of the last request of that code.
    static long LastOffset(const std::string& code, const std::string& key) {
        return Number(Server().Control(R"({"cmd":"received","code":")" + code + R"(","last":1})"),
                      key);
    }

    // Whether this process holds the file open.
    static bool HeldOpen(const std::string& path) {
        const fs::path wanted = fs::weakly_canonical(path);
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            fs::path target = fs::read_symlink(entry.path(), ec);
            if (!ec && target == wanted)
                return true;
        }
        return false;
    }

    bool WaitOver(size_t count) {
        return PumpUntil([&] { return m_seen.over.size() >= count; });
    }

    int m_h = 0;
    Seen m_seen;
    fs::path m_dir;
};

TEST_F(DownloadTest, WholeDeviceFileArrivesAndEndsTheTask) {
    const std::string source = Source("dev", "/mnt/sd1/a.264", 300000, 1);
    const std::string local = Local("a.264");
    unsigned task = 99;
    ASSERT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/mnt/sd1/a.264", local.c_str(), &task), 0);
    EXPECT_NE(task, 0u);
    EXPECT_EQ(LastOffset("0x3041", "DownOffset"), 0);
    ASSERT_TRUE(WaitOver(1));
    EXPECT_EQ(m_seen.over[0], task);
    EXPECT_EQ(m_seen.dataBytes, 300000);
    EXPECT_EQ(m_seen.lastFileSize, 300000);
    EXPECT_EQ(m_seen.sizeInOver, 300000); // still listed while its end callback runs
    int size = 0;
    EXPECT_EQ(QELNET_Client_GetDevFileSize(m_h, task, &size), QELNET_ERR_NO_TASK);
    EXPECT_FALSE(HeldOpen(local));
    EXPECT_TRUE(SameFiles(source, local));
}

// Local files named as users name theirs, given as the interface takes text: in the ANSI code page
// (936, and UTF-8, which spells an emoji too). Each name a code page can spell is written whole
// under that name; the code page is set back at the end.
TEST_F(DownloadTest, ALocalFileOfAnyNameIsWritten) {
    const std::string source = Source("dev", "/mnt/sd1/a.264", 70000, 7);
    const UINT before = plat::GetLegacyCodePage();
    int written = 0;
    for (UINT codePage : {936u, 65001u}) {
        ASSERT_TRUE(plat::SetLegacyCodePage(codePage)) << codePage;
        for (const auto& user : testsupport::UserNames()) {
            SCOPED_TRACE(std::string(user.what) + " in " + std::to_string(codePage));
            std::string ansi;
            if (!plat::WideToAnsiStrict(plat::Utf8ToWide(user.name), ansi))
                continue; // the caller cannot spell it in this code page
            const fs::path folder = m_dir / (std::to_string(codePage) + user.name);
            fs::create_directories(folder);
            std::string ansiFolder;
            ASSERT_TRUE(plat::WideToAnsiStrict(plat::Utf8ToWide(folder.string()), ansiFolder));
            const std::string local = ansiFolder + "/" + ansi + ".264";
            unsigned task = 0;
            ASSERT_EQ(
                QELNET_Client_DownDevFile(m_h, "T001", "/mnt/sd1/a.264", local.c_str(), &task), 0);
            ASSERT_TRUE(WaitOver(++written));
            EXPECT_TRUE(SameFiles(source, (folder / (user.name + ".264")).string()));
        }
    }
    plat::SetLegacyCodePage(before);
    EXPECT_GE(written, 7); // the emoji only in UTF-8
}

// A start made from a callback inside the wait of another start of the same kind: each task
// writes its own file.
struct NestedStart {
    std::function<void()> action;
    int calls = 0;
    static void QELNET_CALLBACK OnState(const char*, int, void* user) {
        auto* self = static_cast<NestedStart*>(user);
        if (self->calls++ == 0)
            self->action();
    }
};

TEST_F(DownloadTest, NestedStartsOfOneKindEachKeepTheirOwnFile) {
    const std::string sourceA = Source("dev", "/mnt/sd1/a.264", 200000, 11);
    const std::string sourceB = Source("dev", "/mnt/sd1/b.264", 120000, 12);
    const std::string localA = Local("a.264");
    const std::string localB = Local("b.264");
    unsigned taskB = 0;
    int resultB = 1;
    NestedStart nested;
    nested.action = [&] {
        resultB = QELNET_Client_DownDevFile(m_h, "T001", "/mnt/sd1/b.264", localB.c_str(), &taskB);
    };
    ASSERT_EQ(QELNET_Client_SetDevStateCB(m_h, &NestedStart::OnState, &nested), 0);
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x3041","count":1,)"
                            R"("before":[{"notice":"devstate","dev":"T001","state":1}]}})"));
    unsigned taskA = 0;
    ASSERT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/mnt/sd1/a.264", localA.c_str(), &taskA), 0);
    ASSERT_EQ(resultB, 0);
    EXPECT_NE(taskA, taskB);
    ASSERT_TRUE(WaitOver(2));
    EXPECT_TRUE(SameFiles(sourceA, localA));
    EXPECT_TRUE(SameFiles(sourceB, localB));
}

// Interrupts a download at a random offset, by a stop or by destroying the client, and resumes it
// into the same local file.
TEST_F(DownloadTest, InterruptedAndResumedDownloadsAreIdentical) {
    std::random_device entropy;
    const unsigned seed = entropy();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const size_t size = 200000 + rng() % 200000;
    for (const std::string kind : {"dev", "rec"}) {
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(kind + (destroy ? " destroyed" : " stopped"));
            const std::string name = "/disk/" + kind + (destroy ? "1" : "2");
            const std::string source = Source(kind, name, size, rng());
            const std::string local = Local(kind + (destroy ? "1" : "2"));
            const size_t cut = 1 + rng() % (size - 2);
            ASSERT_TRUE(
                Server().Ok(R"({"cmd":"config","download_pause_at":)" + std::to_string(cut) + "}"));
            unsigned task = 0;
            const bool rec = kind == "rec";
            auto start = [&](int h) {
                return rec ? QELNET_Client_DownRecFile(h, "T001", name.c_str(), local.c_str(),
                                                       &task)
                           : QELNET_Client_DownDevFile(h, "T001", name.c_str(), local.c_str(),
                                                       &task);
            };
            auto sizeOf = [&](int h) {
                int bytes = -1;
                const int result = rec ? QELNET_Client_GetDownRecSize(h, task, &bytes)
                                       : QELNET_Client_GetDevFileSize(h, task, &bytes);
                return result == 0 ? bytes : result;
            };
            ASSERT_EQ(start(m_h), 0);
            ASSERT_TRUE(PumpUntil([&] { return sizeOf(m_h) == static_cast<int>(cut); }))
                << sizeOf(m_h);
            if (destroy) {
                QELNET_Client_Destroy(m_h); // closes the local file
                m_h = LoggedIn();
                QELNET_Client_SetDevFileOverCB(m_h, OnDevOver, &m_seen);
                QELNET_Client_SetDownRecOverCB(m_h, OnRecOver, &m_seen);
                m_seen.handle = m_h;
            } else {
                rec ? QELNET_Client_StopDownRec(m_h, task)
                    : (void)QELNET_Client_StopDevFile(m_h, task);
            }
            EXPECT_FALSE(HeldOpen(local));
            EXPECT_EQ(fs::file_size(local), cut);
            ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_pause_at":null})"));
            const size_t endsBefore = m_seen.over.size();
            ASSERT_EQ(start(m_h), 0);
            EXPECT_EQ(LastOffset(rec ? "0x6101" : "0x3041", rec ? "FileOffset" : "DownOffset"),
                      static_cast<long>(cut));
            ASSERT_TRUE(WaitOver(endsBefore + 1));
            EXPECT_TRUE(SameFiles(source, local));
        }
    }
}

// The server ends a session's streams with its connection. Whether the connection is lost or
// the client moves to a new one after a request that went unanswered, the caller is told: the
// connection states, the device file's error callback (a recorded file's size query answers the
// error), the file closed; a new start resumes where the file ends.
TEST_F(DownloadTest, ADownloadWhoseConnectionEndsIsEndedAndResumesLater) {
    struct Case {
        const char* name;
        bool rec;
        bool dropped; // the server drops the connection; else a request goes unanswered
    };
    const Case cases[] = {{"device file, unanswered request", false, false},
                          {"recorded file, unanswered request", true, false},
                          {"device file, connection dropped", false, true},
                          {"recorded file, connection dropped", true, true}};
    ASSERT_EQ(QELNET_Client_SetCliConStateCB(m_h, OnState, &m_seen), 0);
    unsigned seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_seen.states.clear();
        m_seen.errors.clear();
        m_seen.over.clear();
        const std::string name = "/cut" + std::to_string(seed);
        const std::string source = Source(c.rec ? "rec" : "dev", name, 300000, seed++);
        const std::string local = Local(name.substr(1));
        ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_pause_at":100000})"));
        unsigned task = 0;
        auto start = [&] {
            return c.rec
                       ? QELNET_Client_DownRecFile(m_h, "T001", name.c_str(), local.c_str(), &task)
                       : QELNET_Client_DownDevFile(m_h, "T001", name.c_str(), local.c_str(), &task);
        };
        auto sizeOf = [&] {
            int bytes = -1;
            const int result = c.rec ? QELNET_Client_GetDownRecSize(m_h, task, &bytes)
                                     : QELNET_Client_GetDevFileSize(m_h, task, &bytes);
            return result == 0 ? bytes : result;
        };
        ASSERT_EQ(start(), 0);
        ASSERT_TRUE(PumpUntil([&] { return sizeOf() == 100000; })) << sizeOf();

        if (c.dropped) {
            ASSERT_TRUE(Server().Ok(R"({"fault":"drop"})"));
            ASSERT_TRUE(PumpUntil([&] { return !m_seen.states.empty(); }));
        } else {
            ASSERT_TRUE(Server().Ok(R"({"stall":"0x2031","count":1})"));
            DepartRecord depart{};
            {
                Repeater clock(Server(), "0x2031", static_cast<int>(Received("0x2031")) + 1,
                               [this] { m_time.AdvanceMs(500); });
                ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 1, &depart), QELNET_ERR_TIMEOUT);
            }
            // The rest of the file is released; the next request goes on on a new connection.
            ASSERT_TRUE(Server().Ok(R"({"cmd":"resume"})"));
            ASSERT_EQ(QELNET_Client_QueryDepart(m_h, 2, &depart), 0);
            EXPECT_EQ(+depart.ID, 2);
        }
        // Never silence: the download ends with its error, or completes.
        const bool ended = PumpUntil(
            [&] {
                return !m_seen.errors.empty() || !m_seen.over.empty() ||
                       (c.rec && sizeOf() != 100000);
            },
            5000);
        if (!ended) {
            ADD_FAILURE() << "the download neither ended nor went on";
            continue;
        }
        ASSERT_FALSE(m_seen.states.empty());
        EXPECT_EQ(m_seen.states[0], CONSTATE_DISCONNECTED);
        if (c.dropped) {
            m_time.AdvanceMs(5000);
            ASSERT_TRUE(PumpUntil([&] { return m_seen.states.size() >= 3; }));
        }
        EXPECT_EQ(m_seen.states, (std::vector<int>{CONSTATE_DISCONNECTED, CONSTATE_RECONNECTING,
                                                   CONSTATE_LOGGED_IN}));
        if (c.rec)
            EXPECT_TRUE(m_seen.errors.empty());
        else
            EXPECT_EQ(m_seen.errors, (std::vector<std::pair<int, int>>{
                                         {static_cast<int>(task), QELNET_ERR_SEND}}));
        EXPECT_EQ(sizeOf(), QELNET_ERR_SEND);
        EXPECT_TRUE(m_seen.over.empty()) << "an end callback for a download that did not end";
        EXPECT_FALSE(HeldOpen(local));
        EXPECT_EQ(fs::file_size(local), 100000u);

        ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_pause_at":null})"));
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(LastOffset(c.rec ? "0x6101" : "0x3041", c.rec ? "FileOffset" : "DownOffset"),
                  100000);
        ASSERT_TRUE(WaitOver(1));
        EXPECT_TRUE(SameFiles(source, local));
    }
}

TEST_F(DownloadTest, AFileSizeLimitEndsTheTaskWithAnErrorAndTheFileResumesLater) {
    const std::string source = Source("dev", "/big.264", 300000, 3);
    const std::string local = Local("big.264");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    unsigned task = 0;
    const int started = QELNET_Client_DownDevFile(m_h, "T001", "/big.264", local.c_str(), &task);
    const bool failed = PumpUntil([&] { return !m_seen.errors.empty(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(m_seen.errors[0], std::make_pair(static_cast<int>(task), QELNET_ERR_FILE_OPEN));
    int size = 0;
    EXPECT_EQ(QELNET_Client_GetDevFileSize(m_h, task, &size), QELNET_ERR_FILE_OPEN);
    // The server was told to stop, no end was reported, and the file is closed.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","code":"0x3043","count":1})"));
    EXPECT_TRUE(m_seen.over.empty());
    EXPECT_FALSE(HeldOpen(local));
    // The file holds a faithful beginning; the download resumes from its real end.
    const auto kept = fs::file_size(local);
    EXPECT_LE(kept, 100000u);
    ASSERT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/big.264", local.c_str(), &task), 0);
    EXPECT_EQ(LastOffset("0x3041", "DownOffset"), static_cast<long>(kept));
    ASSERT_TRUE(WaitOver(1));
    EXPECT_TRUE(SameFiles(source, local));
}

TEST_F(DownloadTest, AFullDeviceIsAnErrorForRecordedFilesToo) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "/dev/full is not writable";
    Source("rec", "/rec/full.rec", 50000, 4);
    // Packets back to back: the rest of the stream and its end notice are on their way before
    // the stop reaches the server, and must not look like a completed download.
    ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_interval_ms":0})"));
    unsigned task = 0;
    ASSERT_EQ(QELNET_Client_DownRecFile(m_h, "T001", "/rec/full.rec", "/dev/full", &task), 0);
    int size = 0;
    ASSERT_TRUE(PumpUntil(
        [&] { return QELNET_Client_GetDownRecSize(m_h, task, &size) == QELNET_ERR_FILE_OPEN; }));
    ASSERT_TRUE(Server().Ok(R"({"cmd":"wait","code":"0x6103","count":1})"));
    clienttest::PumpFor(200);
    EXPECT_TRUE(m_seen.over.empty());
    EXPECT_EQ(m_seen.dataBytes, 0);
}

TEST_F(DownloadTest, RecordedFileSizeIsTheRealSize) {
    Source("rec", "/rec/a.rec", 120000, 5);
    ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_pause_at":70000})"));
    unsigned task = 0;
    const std::string local = Local("a.rec");
    ASSERT_EQ(QELNET_Client_DownRecFile(m_h, "T001", "/rec/a.rec", local.c_str(), &task), 0);
    int size = -1;
    ASSERT_TRUE(PumpUntil(
        [&] { return QELNET_Client_GetDownRecSize(m_h, task, &size) == 0 && size == 70000; }));
    EXPECT_EQ(QELNET_Client_GetDownRecSize(m_h, task + 1000, &size), QELNET_ERR_NO_TASK);
    EXPECT_EQ(QELNET_Client_GetDownRecSize(m_h, task, nullptr), QELNET_ERR_NULL_ARG);
}

TEST_F(DownloadTest, ShortAndForeignDataBodies) {
    // Three bytes carry no task id: nothing is called. A foreign id: the callback, size 0.
    ASSERT_TRUE(Server().Ok(
        R"({"send":[{"cmd":"0x3045","body_hex":"070000"},{"cmd":"0x3045","body_hex":"09000000aabb"}]})"));
    ASSERT_TRUE(PumpUntil([&] { return m_seen.dataBytes > 0; }));
    clienttest::PumpFor(50);
    EXPECT_EQ(m_seen.dataBytes, 2);
    EXPECT_EQ(m_seen.lastFileSize, 0);
}

TEST_F(DownloadTest, ASecondTaskUnderTheSamePortClosesTheFirstOnesFile) {
    Source("dev", "/one", 100000, 6);
    Source("dev", "/two", 100000, 7);
    ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_pause_at":10})"));
    const std::string first = Local("one"), second = Local("two");
    unsigned a = 0, b = 0;
    ASSERT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/one", first.c_str(), &a), 0);
    EXPECT_TRUE(HeldOpen(first));
    ASSERT_TRUE(Server().Ok(R"({"rule":{"code":"0x3041","count":1,"set":[["DownPort","i32",)" +
                            std::to_string(a) + "]]}}"));
    ASSERT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/two", second.c_str(), &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(HeldOpen(first));
    EXPECT_TRUE(HeldOpen(second));
}

TEST_F(DownloadTest, StopFromAnotherThreadSendsOnTheClientsThread) {
    Source("dev", "/slow", 100000, 8);
    ASSERT_TRUE(Server().Ok(R"({"cmd":"config","download_pause_at":1000})"));
    const std::string local = Local("slow");
    unsigned task = 0;
    ASSERT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/slow", local.c_str(), &task), 0);
    std::thread([&] { EXPECT_EQ(QELNET_Client_StopDevFile(m_h, task), 0); }).join();
    EXPECT_FALSE(HeldOpen(local)); // closed at once
    EXPECT_EQ(Received("0x3043"), 0);
    ASSERT_TRUE(PumpUntil([] { return Received("0x3043") == 1; }));
    int size = 0;
    EXPECT_EQ(QELNET_Client_GetDevFileSize(m_h, task, &size), QELNET_ERR_NO_TASK);
}

TEST_F(DownloadTest, RefusalsAndGuards) {
    unsigned task = 7;
    const std::string local = Local("x");
    // Unknown file: the server's ErrCode, no task, the new empty file stays.
    EXPECT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/none", local.c_str(), &task), -1);
    EXPECT_EQ(task, 0u);
    EXPECT_FALSE(HeldOpen(local));
    // A remote name that does not fit its field is refused before anything happens.
    const std::string longName = "/" + std::string(51, 'n');
    const std::string other = Local("y");
    EXPECT_EQ(QELNET_Client_DownDevFile(m_h, "T001", longName.c_str(), other.c_str(), &task),
              QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_DownRecFile(m_h, "T001", longName.c_str(), other.c_str(), &task),
              QELNET_ERR_NULL_ARG);
    EXPECT_FALSE(fs::exists(other));
    // A folder that does not exist: nothing is sent.
    const long before = Received("0x3041");
    EXPECT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/a", Local("no/such/x").c_str(), &task),
              QELNET_ERR_FILE_OPEN);
    EXPECT_EQ(Received("0x3041"), before);
    EXPECT_EQ(QELNET_Client_DownDevFile(m_h, "T001", "/a", nullptr, &task), QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_DownRecFile(m_h, "T001", "/a", local.c_str(), nullptr),
              QELNET_ERR_NULL_ARG);
    EXPECT_EQ(QELNET_Client_DownDevFile(m_h + 100, "T001", "/a", local.c_str(), &task),
              QELNET_ERR_BAD_HANDLE);
}

} // namespace
