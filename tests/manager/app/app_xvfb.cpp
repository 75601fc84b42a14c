// The program as a user runs it, under Xvfb with openbox, driven with xdotool against the
// fleet-server stand-in: Cancel, Esc and the close button of the login end it with 0 (no login
// was sent); a typed password and Enter log in with no click; a login as the administrator opens
// the main window, whose close button ends it with 0 after a logout; a second instance started
// meanwhile ends at once with 0; the login offers minimise only, the main window minimise, maximise
// and resize. Screenshots in build/tests/manager/app/shots/.
#include "client_process.h"

#include "platform/qt/xvfb_display.h"
#include "tools/fleet_server/FleetServer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using clienttest::ClientProcess;
using clienttest::ReadText;
using clienttest::RunFolder;

const std::string kProgram = QEL_BINARY_DIR "/manager/ZORClient";
const std::string kSeed = QEL_SOURCE_DIR "/tools/fleet_server/client_seed.json";
const std::string kShots = QEL_BINARY_DIR "/tests/manager/app/shots";

qttest::XvfbDisplay* g_x = nullptr;
bool g_started = false;

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_x = new qttest::XvfbDisplay;
        g_started = g_x->Start();
        std::system(("mkdir -p '" + kShots + "'").c_str());
    }
    void TearDown() override {
        delete g_x;
        g_x = nullptr;
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

std::string Output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 512> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

struct Geometry {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The first visible window of the process at least `minWidth` wide.
Geometry FindWindow(pid_t pid, int minWidth, int milliseconds = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        std::istringstream ids(
            Output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
        std::string id;
        while (ids >> id) {
            Geometry g;
            g.id = id;
            std::istringstream shell(Output("xdotool getwindowgeometry --shell " + id));
            std::string line;
            while (std::getline(shell, line)) {
                const auto eq = line.find('=');
                if (eq == std::string::npos)
                    continue;
                const std::string key = line.substr(0, eq);
                const int value = std::atoi(line.c_str() + eq + 1);
                if (key == "X")
                    g.x = value;
                else if (key == "Y")
                    g.y = value;
                else if (key == "WIDTH")
                    g.width = value;
                else if (key == "HEIGHT")
                    g.height = value;
            }
            if (g.width >= minWidth)
                return g;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

void Click(const Geometry& window, int x, int y) {
    qttest::XvfbDisplay::Run("xdotool mousemove " + std::to_string(window.x + x) + " " +
                             std::to_string(window.y + y) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void Shot(const std::string& name) {
    qttest::XvfbDisplay::Run("import -window root '" + kShots + "/" + name + ".png'");
}

class AppXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_started) << "Xvfb with openbox did not start";
        ASSERT_TRUE(server.Running());
        std::ofstream(run.Config() + "/zormanager.cfg")
            << "<ZORManagerConfig><ServerList><Server><IP>127.0.0.1</IP></Server></ServerList>"
               "<LastServer>127.0.0.1</LastServer><Account>admin</Account></ZORManagerConfig>";
        env = run.Env();
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("ZORCLIENT_PORT=" + std::to_string(server.Port()));
    }

    qeltest::FleetServer server{{"--seed", kSeed, "--encoding", "gbk"}};
    RunFolder run;
    std::vector<std::string> env;
};

// Positions in layout/login.xml and the main window's close button.
constexpr int kPasswordX = 250, kPasswordY = 218;
constexpr int kLoginX = 262, kLoginY = 309;
constexpr int kCancelX = 368, kCancelY = 309;
constexpr int kCloseX = 415, kCloseY = 17;

TEST_F(AppXvfbTest, CancelAndCloseOfTheLoginEndWithZero) {
    for (const auto& [name, x, y] :
         {std::tuple{"cancel", kCancelX, kCancelY}, std::tuple{"close", kCloseX, kCloseY}}) {
        ClientProcess client(kProgram, env);
        const Geometry login = FindWindow(client.Pid(), 300);
        ASSERT_FALSE(login.id.empty()) << name;
        EXPECT_EQ(440, login.width);
        Shot(std::string("login_") + name);
        Click(login, x, y);
        EXPECT_EQ(0, client.WaitExit(20000)) << name;
    }
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","accepted":0,"timeout_ms":100})"));
    EXPECT_EQ("", ReadText(run.MessageLog()));
}

// What the window manager offers for a window (_NET_WM_ALLOWED_ACTIONS): minimise, maximise,
// resize.
std::string Offered(const std::string& window) {
    const std::string allowed = Output("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
    std::string offered;
    for (const char* action : {"MINIMIZE", "MAXIMIZE_HORZ", "RESIZE"})
        if (allowed.find(std::string("_NET_WM_ACTION_") + action) != std::string::npos)
            offered += std::string(offered.empty() ? "" : " ") + action;
    return offered;
}

TEST_F(AppXvfbTest, TypedPasswordAndEnterLogIn) {
    // The account is remembered: the password field has the keyboard focus when the dialog
    // opens, so typing and Enter log in without a click. The login, which asks for a minimise
    // box only and has no sizing border, can be minimised only; the main window keeps minimise,
    // maximise and resize.
    ClientProcess client(kProgram, env);
    const Geometry login = FindWindow(client.Pid(), 300);
    ASSERT_FALSE(login.id.empty());
    EXPECT_EQ(Offered(login.id), "MINIMIZE");
    qttest::XvfbDisplay::Run("xdotool windowactivate --sync " + login.id + " >/dev/null 2>&1");
    qttest::XvfbDisplay::Run("xdotool type --delay 40 admin123");
    Shot("login_typed_no_click");
    qttest::XvfbDisplay::Run("xdotool key Return");
    const Geometry main = FindWindow(client.Pid(), 800);
    ASSERT_FALSE(main.id.empty());
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","logged_in":1,"timeout_ms":5000})"));
    EXPECT_EQ(Offered(main.id), "MINIMIZE MAXIMIZE_HORZ RESIZE");
    Click(main, main.width - 24, 19);
    EXPECT_EQ(0, client.WaitExit(20000));
    EXPECT_EQ("", ReadText(run.MessageLog()));
}

TEST_F(AppXvfbTest, EscapeInTheLoginEndsWithZero) {
    ClientProcess client(kProgram, env);
    const Geometry login = FindWindow(client.Pid(), 300);
    ASSERT_FALSE(login.id.empty());
    qttest::XvfbDisplay::Run("xdotool windowactivate --sync " + login.id + " >/dev/null 2>&1");
    qttest::XvfbDisplay::Run("xdotool key Escape");
    EXPECT_EQ(0, client.WaitExit(20000));
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","accepted":0,"timeout_ms":100})"));
}

TEST_F(AppXvfbTest, LoggedInWindowClosesWithZeroAfterALogout) {
    ClientProcess client(kProgram, env);
    const Geometry login = FindWindow(client.Pid(), 300);
    ASSERT_FALSE(login.id.empty());
    qttest::XvfbDisplay::Run("xdotool windowactivate --sync " + login.id + " >/dev/null 2>&1");
    Click(login, kPasswordX, kPasswordY);
    qttest::XvfbDisplay::Run("xdotool type --delay 40 admin123");
    Shot("login_typed");

    // A second instance meanwhile ends at once, with nothing shown.
    {
        ClientProcess second(kProgram, env);
        EXPECT_EQ(0, second.WaitExit(20000));
    }

    Click(login, kLoginX, kLoginY);
    const Geometry main = FindWindow(client.Pid(), 800);
    ASSERT_FALSE(main.id.empty());
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","logged_in":1,"timeout_ms":5000})"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Shot("main_window");
    Click(main, main.width - 24, 19);
    EXPECT_EQ(0, client.WaitExit(20000));
    // The program logged out before it ended.
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","code":"0x2013","count":1,"timeout_ms":5000})"));
    EXPECT_EQ("", ReadText(run.MessageLog()));
}

} // namespace
