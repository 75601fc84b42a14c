// Window classes, creation and destruction, handles, window data and paint invalidation.

#include "platform/user_test_support.h"

#include <platform/sync.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <unistd.h>

using usertest::TestWindow;

namespace {

// Exercises the window side of a Win32-style API: class registration, the messages sent on
// creation and destruction, handle lifetime, per-window data and paint regions. Many tests create
// windows through TestWindow, whose callback either answers a message with a value or returns
// nullopt to let default handling go on, and whose log is compared with the expected messages.
// Tests on one thread share its message queue, so the fixture drains it before and after each
// test. Classes are not unregistered here, so a new test that expects a registration to succeed
// needs a class name of its own.
class UserWindow : public ::testing::Test {
protected:
    void SetUp() override { usertest::DrainQueue(); }
    void TearDown() override { usertest::DrainQueue(); }
};

// Leaves each message to the default handling, which accepts creation, so a class with this
// procedure yields plain windows with no behaviour of their own.
LRESULT CALLBACK DefaultOnly(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- classes

TEST_F(UserWindow, SecondRegistrationOfANameFailsHarmlessly) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefaultOnly;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CTimerWnd Helper Window";
    ATOM first = RegisterClassA(&wc);
    ASSERT_NE(first, 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    // The clash is expected even though hInstance is null here and the module handle in the first
    // registration: the name decides.
    WNDCLASSW upper{};
    upper.lpfnWndProc = &DefaultOnly;
    upper.lpszClassName = L"CTIMERWND HELPER WINDOW"; // names compare without case
    EXPECT_EQ(RegisterClassW(&upper), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    // The first class stays usable, by narrow or wide name and by atom.
    HWND a = CreateWindowExA(0, "CTimerWnd Helper Window", "CTimerWnd Helper Window", 0, 0, 0, 0, 0,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND w = CreateWindowExW(0, L"ctimerwnd helper window", nullptr, 0, 0, 0, 0, 0, nullptr,
                             nullptr, nullptr, nullptr);
    // An atom travels in the name parameter as a small integer, not a pointer. Widening the 16-bit
    // ATOM through uintptr_t leaves the upper bits zero, which is how the call tells the two
    // apart.
    HWND byAtom = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(first)),
                                  nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(IsWindow(a));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindow(byAtom));
    DestroyWindow(a);
    DestroyWindow(w);
    DestroyWindow(byAtom);
}

TEST_F(UserWindow, RegisterClassExChecksItsSize) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefaultOnly;
    wc.lpszClassName = L"UserTestEx";
    EXPECT_NE(RegisterClassExW(&wc), 0);
    WNDCLASSEXA bad{};
    // 3 cannot be the size of the structure, and the other fields are filled as in the accepted
    // case, so the size is what gets this one refused.
    bad.cbSize = 3;
    bad.lpfnWndProc = &DefaultOnly;
    bad.lpszClassName = "UserTestExBad";
    EXPECT_EQ(RegisterClassExA(&bad), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(UserWindow, UnknownClassCreatesNothing) {
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(UserWindow, ModuleHandleOfTheProgramIsFixedAndNotNull) {
    HMODULE w = GetModuleHandleW(nullptr);
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), w);
    EXPECT_EQ(GetModuleHandleW(L"other.dll"), nullptr);
}

// ---------------------------------------------------------------- creation

TEST_F(UserWindow, CreationSendsNcCreateThenCreateWithTheCreateStruct) {
    int param = 0;
    std::wstring title;
    // RECT holds edges, not extents: {5, 6, 105, 56} is a window at (5, 6) that is 105 - 5 = 100
    // wide and 56 - 6 = 50 high.
    TestWindow w(
        [&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
            if (m == WM_CREATE) {
                auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
                // A window created without a title may carry a null name, and building a wstring
                // from null is undefined.
                title = cs->lpszName ? cs->lpszName : L"";
                // Packs both extents into one number, so 100 by 50 becomes 100050. This stays
                // unambiguous while the height is below 1000.
                param = cs->cx * 1000 + cs->cy;
            }
            return std::nullopt;
        },
        nullptr, 0, RECT{5, 6, 105, 56});
    // The comparison is exact, so any further message logged during creation fails the test.
    EXPECT_EQ(w.Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(title, L"test");
    EXPECT_EQ(param, 100 * 1000 + 50);
    RECT rc{};
    ASSERT_TRUE(GetClientRect(w.hwnd(), &rc));
    // The client rectangle starts at 0, 0, so right and bottom are the size. It equals the full
    // window size because style 0 gets no frame here.
    EXPECT_EQ(rc.right, 100);
    EXPECT_EQ(rc.bottom, 50);
    ASSERT_TRUE(GetWindowRect(w.hwnd(), &rc));
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.top, 6);
    EXPECT_FALSE(IsWindowVisible(w.hwnd()));
}

// A window procedure is a plain function and can't capture locals, so the result goes through a
// global that is written during WM_CREATE and read once creation has returned.
std::string g_narrowTitle;
LRESULT CALLBACK NarrowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // Wide texts read as char would end at the first zero byte. On a little-endian machine the
        // result would then be "w|U" instead of the full title and class name.
        g_narrowTitle = std::string(cs->lpszName) + "|" + cs->lpszClass;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A class registered with narrow names gets narrow texts in its CREATESTRUCT, whichever form
// created the window.
TEST_F(UserWindow, NarrowClassGetsANarrowCreateStruct) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &NarrowProc;
    wc.lpszClassName = "UserTestNarrow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // The wide call has to find the class by its narrow registration and convert both texts before
    // WM_CREATE is sent.
    HWND h = CreateWindowExW(0, L"UserTestNarrow", L"wide title", 0, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(g_narrowTitle, "wide title|UserTestNarrow");
    DestroyWindow(h);
}

// One row of the refusal table: the message at which the callback refuses, the value it returns to
// do so, and the complete log expected afterwards. The refusing value depends on the message:
// FALSE for WM_NCCREATE, -1 for WM_CREATE.
struct CreateRefusal {
    const char* name;
    UINT refusedAt;
    LRESULT refusal;
    std::vector<UINT> expected;
};
void PrintTo(const CreateRefusal& c, std::ostream* os) {
    *os << c.name;
}

class UserWindowRefusal : public UserWindow, public ::testing::WithParamInterface<CreateRefusal> {};

TEST_P(UserWindowRefusal, RefusedCreationReturnsNullAndCleansUp) {
    const auto& c = GetParam();
    TestWindow w([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == c.refusedAt)
            return c.refusal;
        return std::nullopt;
    });
    EXPECT_EQ(w.hwnd(), nullptr);
    EXPECT_EQ(w.Messages(), c.expected);
}

// A window refused at WM_NCCREATE gets no WM_DESTROY, but WM_NCDESTROY still follows so that a
// procedure can release what it attached. Refusal at WM_CREATE runs the full pair. The row names
// become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, UserWindowRefusal,
    ::testing::Values(
        CreateRefusal{"NcCreateFalse", WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        CreateRefusal{
            "CreateMinusOne", WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserWindow, MessageOnlyWindowsReceiveMessages) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TestWindow::Proc;
    wc.lpszClassName = L"UserTestWindow";
    // The result is ignored because an earlier TestWindow may already have registered this class.
    RegisterClassW(&wc);
    TestWindow owner; // keeps the class registered through TestWindow
    // Passing owner as the creation parameter ties this second window to it, so the window's
    // messages land in owner's log.
    HWND hwnd = CreateWindowExW(0, L"UserTestWindow", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, &owner);
    ASSERT_NE(hwnd, nullptr);
    // Drops the creation messages, so that the log can be compared with the single posted one.
    owner.ClearLog();
    PostMessageW(hwnd, WM_USER, 1, 2);
    usertest::DrainQueue();
    EXPECT_EQ(owner.Messages(), (std::vector<UINT>{WM_USER}));
    // Must come while owner is still in scope, since the window's last messages go to it as well.
    EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(UserWindow, ChildWithoutParentIsRefused) {
    TestWindow w({}, nullptr, WS_CHILD);
    EXPECT_EQ(w.hwnd(), nullptr);
}

TEST_F(UserWindow, FindWindowExWalksTheChildrenByClassAndTitle) {
    TestWindow parent;
    TestWindow first({}, parent.hwnd(), WS_CHILD), second({}, parent.hwnd(), WS_CHILD);
    TestWindow stranger;
    // Initialised by position: the second value is the procedure and the last the class name, so
    // the order must follow the fields of WNDCLASSW.
    const WNDCLASSW other{0,       DefaultOnly, 0,       0,       nullptr,
                          nullptr, nullptr,     nullptr, nullptr, L"UserTestOther"};
    RegisterClassW(&other);
    HWND third = CreateWindowExW(0, L"UserTestOther", L"third", WS_CHILD, 0, 0, 1, 1, parent.hwnd(),
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(third);
    struct Case {
        HWND after;
        const wchar_t* className;
        const wchar_t* title;
        HWND found;
    };
    // The children stand in creation order: first, second, third. A search starts behind the given
    // child, and a null class or title matches anything. After second, a search for UserTestWindow
    // finds nothing, because the one child left is third, which has another class.
    const Case cases[] = {
        {nullptr, L"UserTestWindow", nullptr, first.hwnd()},
        {first.hwnd(), L"UserTestWindow", nullptr, second.hwnd()},
        {second.hwnd(), L"UserTestWindow", nullptr, nullptr},
        {nullptr, L"usertestother", nullptr, third}, // class names ignore case
        {nullptr, nullptr, L"third", third},
        {first.hwnd(), nullptr, nullptr, second.hwnd()},
        {nullptr, L"NoSuchClass", nullptr, nullptr},
        {stranger.hwnd(), nullptr, nullptr, nullptr}, // not a child of the parent
    };
    // The row number in a failure message comes from subtracting addresses, so c must stay a
    // reference into the array; a copy would break it.
    for (const Case& c : cases)
        EXPECT_EQ(FindWindowExW(parent.hwnd(), c.after, c.className, c.title), c.found)
            << (&c - cases);
    DestroyWindow(third);
}

// ---------------------------------------------------------------- destruction

TEST_F(UserWindow, DestroySendsDestroyToParentFirstAndNcDestroyToChildrenFirst) {
    std::vector<std::string> trace;
    std::vector<BOOL> aliveAtNcDestroy;
    auto tracer = [&](const char* name) {
        // The name is captured by value because the parameter of tracer is gone by the time a
        // message arrives. The two vectors are captured by reference and are declared before the
        // windows, so they outlive them.
        return [&, name](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_DESTROY)
                trace.push_back(std::string(name) + ":destroy");
            if (m == WM_NCDESTROY) {
                trace.push_back(std::string(name) + ":ncdestroy");
                aliveAtNcDestroy.push_back(IsWindow(h));
            }
            return std::nullopt;
        };
    };
    TestWindow parent(tracer("P"));
    TestWindow c1(tracer("C1"), parent.hwnd(), WS_CHILD);
    TestWindow g(tracer("G"), c1.hwnd(), WS_CHILD);
    TestWindow c2(tracer("C2"), parent.hwnd(), WS_CHILD);
    ASSERT_TRUE(DestroyWindow(parent.hwnd()));
    // WM_DESTROY goes down the tree and WM_NCDESTROY comes back up, one subtree at a time: C1 and
    // its child G are finished completely before C2 hears anything, and P gets its WM_NCDESTROY
    // last.
    EXPECT_EQ(trace, (std::vector<std::string>{"P:destroy", "C1:destroy", "G:destroy",
                                               "G:ncdestroy", "C1:ncdestroy", "C2:destroy",
                                               "C2:ncdestroy", "P:ncdestroy"}));
    // A handle still counts as a window while its WM_NCDESTROY is being handled, and stops doing
    // so afterwards.
    EXPECT_EQ(aliveAtNcDestroy, (std::vector<BOOL>(4, TRUE)));
    for (HWND h : {parent.hwnd(), c1.hwnd(), g.hwnd(), c2.hwnd()})
        EXPECT_FALSE(IsWindow(h));
}

TEST_F(UserWindow, DestroyFromWithinWmDestroyIsHarmless) {
    int destroys = 0;
    TestWindow w([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROY) {
            ++destroys;
            // The nested call must not send WM_DESTROY again, or this handler would recurse
            // without end. The outer call still completes and reports success.
            DestroyWindow(h);
        }
        return std::nullopt;
    });
    EXPECT_TRUE(DestroyWindow(w.hwnd()));
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(IsWindow(w.hwnd()));
}

TEST_F(UserWindow, WmCloseByDefaultDestroys) {
    TestWindow w;
    // A send within one thread runs the procedure before it returns, so the window is gone here
    // without any message loop.
    SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w.hwnd()));
}

TEST_F(UserWindow, OnlyTheOwnerThreadDestroys) {
    TestWindow w;
    // Both start with values opposite to the expected ones, so the checks pass only if the thread
    // really wrote them.
    BOOL destroyed = TRUE;
    DWORD error = 0;
    std::thread([&] {
        destroyed = DestroyWindow(w.hwnd());
        // The last error is kept per thread, so it has to be read on the thread that made the
        // failing call.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(w.hwnd()));
}

TEST_F(UserWindow, HandlesAreNeverReused) {
    std::set<HWND> seen;
    for (int i = 0; i < 2000; ++i) {
        TestWindow w;
        ASSERT_NE(w.hwnd(), nullptr);
        // Each window dies at the end of its round, which would free its handle for reuse. The
        // insertion reports false when the value was handed out before.
        EXPECT_TRUE(seen.insert(w.hwnd()).second) << "handle reused at " << i;
    }
    for (HWND h : seen)
        EXPECT_FALSE(IsWindow(h));
}

// Every call with a dead or null handle fails cleanly.
TEST_F(UserWindow, DeadAndNullHandlesFailWithInvalidWindowHandle) {
    HWND dead;
    {
        TestWindow w;
        dead = w.hwnd();
    }
    for (HWND h : {dead, static_cast<HWND>(nullptr)}) {
        RECT rc;
        PAINTSTRUCT ps;
        struct Call {
            const char* name;
            std::function<bool()> fails;
            // False for a call that merely answers a question or accepts the handle, and so leaves
            // the last error alone.
            bool setsError = true;
        };
        std::vector<Call> calls = {
            {"DestroyWindow", [&] { return !DestroyWindow(h); }},
            {"IsWindow", [&] { return !IsWindow(h); }, false},
            {"GetWindowLongPtrW", [&] { return GetWindowLongPtrW(h, GWLP_USERDATA) == 0; }},
            {"SetWindowLongPtrA", [&] { return SetWindowLongPtrA(h, GWLP_USERDATA, 1) == 0; }},
            {"GetWindowThreadProcessId", [&] { return GetWindowThreadProcessId(h, nullptr) == 0; }},
            {"SendMessageW", [&] { return SendMessageW(h, WM_USER, 0, 0) == 0; }},
            {"InvalidateRect", [&] { return !InvalidateRect(h, nullptr, TRUE); }},
            {"ValidateRect", [&] { return !ValidateRect(h, nullptr); }},
            {"UpdateWindow", [&] { return !UpdateWindow(h); }},
            {"GetClientRect", [&] { return !GetClientRect(h, &rc); }},
            {"GetWindowRect", [&] { return !GetWindowRect(h, &rc); }},
            {"BeginPaint", [&] { return BeginPaint(h, &ps) == nullptr; }},
            {"SetWindowPeer", [&] { return !plat::SetWindowPeer(h, &rc); }},
            {"DispatchMessageW",
             [&] {
                 // A message without a window is no error for dispatching: it returns 0 and sets
                 // nothing. Hence the last error is checked for the dead handle and not for null.
                 MSG msg{h, WM_USER, 0, 0, 0, {}};
                 return DispatchMessageW(&msg) == 0;
             },
             h != nullptr},
        };
        if (h) { // with a null window these name the thread's own timers
            calls.push_back({"SetTimer", [&] { return SetTimer(h, 1, 100, nullptr) == 0; }});
            calls.push_back({"KillTimer", [&] { return !KillTimer(h, 1); }});
            // With a null window this would post to the calling thread's own queue and succeed.
            calls.push_back({"PostMessageW", [&] { return !PostMessageW(h, WM_USER, 0, 0); }});
        }
        for (auto& call : calls) {
            // Clears the error left by the previous entry, which would otherwise satisfy the check
            // for this one.
            SetLastError(0);
            EXPECT_TRUE(call.fails()) << call.name << (h ? " dead" : " null");
            if (call.setsError) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE))
                    << call.name << (h ? " dead" : " null");
            }
        }
    }
}

// ---------------------------------------------------------------- window data

TEST_F(UserWindow, UserDataAndProcedureCanBeReplaced) {
    TestWindow w;
    EXPECT_EQ(SetWindowLongPtrW(w.hwnd(), GWLP_USERDATA, 0x1234),
              reinterpret_cast<LONG_PTR>(&w)); // the helper stored itself there
    EXPECT_EQ(GetWindowLongPtrA(w.hwnd(), GWLP_USERDATA), 0x1234);
    // Puts the helper's pointer back before any further message reaches its procedure.
    SetWindowLongPtrW(w.hwnd(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));

    // Static because a lambda converts to WNDPROC only without captures, and so can use nothing
    // but static storage.
    static WNDPROC previous = nullptr;
    static int subclassed = 0;
    WNDPROC sub = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER)
            ++subclassed;
        return CallWindowProcW(previous, h, m, wp, lp);
    };
    // The call returns the procedure it replaces. Until that value is stored previous is null, so
    // no message may reach the new procedure during the exchange.
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    EXPECT_EQ(previous, &TestWindow::Proc);
    EXPECT_EQ(GetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(sub));
    SendMessageW(w.hwnd(), WM_USER, 0, 0);
    EXPECT_EQ(subclassed, 1);
    EXPECT_EQ(w.Messages().back(), static_cast<UINT>(WM_USER)); // reached the old one too
}

TEST_F(UserWindow, ExtraWindowBytesAndBadIndexes) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefaultOnly;
    wc.cbWndExtra = 16;
    wc.lpszClassName = L"UserTestExtra";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, L"UserTestExtra", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // Extra bytes start as zero, so the old value is 0. An 8-byte value at offset 8 ends at 16 and
    // just fits, while offset 9 would end at 17.
    EXPECT_EQ(SetWindowLongPtrW(h, 8, 77), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, 8), 77);
    // 0 is also a legitimate stored value, so only a freshly cleared last error can tell failure
    // from it.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(h, 9), 0); // would run past the 16 bytes
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // Negative indexes name built-in fields instead of extra bytes. WS_POPUP is the top bit of a
    // 32-bit style, so it must come back without sign extension.
    EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP));
    DestroyWindow(h);
}

TEST_F(UserWindow, WindowBelongsToItsCreatingThread) {
    TestWindow here;
    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(here.hwnd(), &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    DWORD otherThread = 0, reported = 0;
    std::thread([&] {
        // Created, queried and destroyed within this thread, because only the creating thread may
        // destroy a window. The ids are copied out and compared after the join.
        TestWindow there;
        otherThread = plat::CurrentThreadIdForQueue();
        reported = GetWindowThreadProcessId(there.hwnd(), nullptr);
    }).join();
    EXPECT_EQ(reported, otherThread);
    EXPECT_NE(otherThread, plat::CurrentThreadIdForQueue());
}

TEST_F(UserWindow, PeerPointerIsKeptForTheBackend) {
    TestWindow w;
    // Only the address matters: it is stored and compared, and the value is not read.
    int peer = 0;
    EXPECT_EQ(plat::GetWindowPeer(w.hwnd()), nullptr);
    EXPECT_TRUE(plat::SetWindowPeer(w.hwnd(), &peer));
    EXPECT_EQ(plat::GetWindowPeer(w.hwnd()), &peer);
}

// ---------------------------------------------------------------- paint

TEST_F(UserWindow, PaintComesAfterPostedMessagesAndUntilValidated) {
    std::vector<RECT> painted;
    TestWindow w(
        [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_PAINT)
                return std::nullopt;
            PAINTSTRUCT ps;
            // Fills rcPaint with the invalid area and validates it; without this the window would
            // go on producing WM_PAINT.
            BeginPaint(h, &ps);
            painted.push_back(ps.rcPaint);
            EndPaint(h, &ps);
            return 0;
        },
        nullptr, 0, RECT{0, 0, 200, 100});
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
    EXPECT_TRUE(InvalidateRect(w.hwnd(), &a, FALSE));
    EXPECT_TRUE(InvalidateRect(w.hwnd(), &b, TRUE));
    // Posted after both invalidations yet retrieved first, since WM_PAINT is produced only when no
    // posted message is left.
    PostMessageW(w.hwnd(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT)); // removing does not validate
    DispatchMessageW(&msg);
    ASSERT_EQ(painted.size(), 1u);
    // The two areas merge into their bounding box: left min(10, 50) = 10, top min(10, 5) = 5,
    // right max(20, 60) = 60, bottom max(20, 15) = 20.
    EXPECT_EQ(painted[0].left, 10);
    EXPECT_EQ(painted[0].top, 5);
    EXPECT_EQ(painted[0].right, 60);
    EXPECT_EQ(painted[0].bottom, 20);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserWindow, InvalidationOutsideTheClientAreaOrOfAnEmptyWindowPaintsNothing) {
    TestWindow empty;
    TestWindow sized({}, nullptr, 0, RECT{0, 0, 50, 50});
    // Starts at 60, beyond the 50 by 50 client area, so clipping leaves nothing to paint. The call
    // still reports success.
    RECT outside{60, 60, 80, 80};
    EXPECT_TRUE(InvalidateRect(empty.hwnd(), nullptr, TRUE));
    EXPECT_TRUE(InvalidateRect(sized.hwnd(), &outside, TRUE));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserWindow, ValidateAndUpdateWindow) {
    int paints = 0;
    TestWindow w(
        [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_PAINT)
                ++paints; // DefWindowProc validates after us
            return std::nullopt;
        },
        nullptr, 0, RECT{0, 0, 10, 10});
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    RECT part{0, 0, 5, 5};
    ValidateRect(w.hwnd(), &part); // leaves the rest invalid
    // Sends WM_PAINT straight to the procedure without going through the queue, so the count has
    // already changed when it returns.
    EXPECT_TRUE(UpdateWindow(w.hwnd()));
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(UpdateWindow(w.hwnd())); // nothing invalid: no paint
    EXPECT_EQ(paints, 1);
    InvalidateRect(w.hwnd(), nullptr, FALSE);
    // A null rectangle validates the whole window, which withdraws the pending paint before the
    // queue is asked.
    ValidateRect(w.hwnd(), nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UserWindow, InvalidationFromAnotherThreadWakesTheOwner) {
    int paints = 0;
    TestWindow w(
        [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // Quits on the first paint only, which ends the message loop below; a later paint
            // would still be counted and fail the final check.
            if (m == WM_PAINT && ++paints == 1)
                PostQuitMessage(0);
            return std::nullopt;
        },
        nullptr, 0, RECT{0, 0, 10, 10});
    std::latch waiting(1);
    plat::InstallThreadPump(std::make_unique<usertest::ReportingPump>(waiting));
    std::thread other([&] {
        // Holds the invalidation back until the pump releases the latch, so that it meets an owner
        // already waiting in its message loop.
        waiting.wait();
        InvalidateRect(w.hwnd(), nullptr, FALSE);
    });
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, and comparing with > 0 leaves the loop
    // in both cases.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    // The thread uses the window and the latch by reference, so it must end before they go out of
    // scope.
    other.join();
    EXPECT_EQ(paints, 1);
}

} // namespace
