// The WinSock event rules, as a table: what a probe found, which events go out, which phase
// follows and what is watched next.
#include "platform/net/SelectState.h"

#include <platform/winsock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat::net;

namespace {

// Probe hands a Readiness to Collect, while the other three stand for the program's own socket
// calls, which the state has to be told about because they re-arm events.
enum Step { Probe, Recv, SendBlocked, Accept };

// One step of a row. Only Probe reads `ready`, so the other steps leave it at its defaults.
struct Action {
    Step step;
    Readiness ready{};
};

// One scenario, run on a fresh SelectState. `interest` is compared as a whole, so a watch bit too
// many fails the row just as a missing one does.
struct Row {
    const char* name;
    long mask;
    SocketPhase start;
    std::vector<Action> actions;
    std::vector<SelectEvent> expected; // all events of all probes, in order
    SocketPhase end;
    uint32_t interest; // after the last action
};

// The defaults describe a healthy open connection, so a row spells out only what differs.
// Ready(true, false, 7, true) means readable, not writable, 7 bytes unread and the peer's end of
// stream already seen.
Readiness Ready(bool r, bool w, uint32_t bytes, bool closed = false, int error = 0,
                bool failed = false, bool hungUp = false) {
    Readiness x;
    x.readable = r;
    x.writable = w;
    x.bytes = bytes;
    x.peerClosed = closed;
    x.error = error;
    x.failed = failed;
    x.hungUp = hungUp;
    return x;
}

Action P(Readiness r) {
    return {Probe, r};
}
Action Do(Step s) {
    return {s, {}};
}

// Rows with this mask also prove that no extra event goes out. Rows with a narrower mask prove
// that unselected events are held back and their watch bits dropped.
const long kAll = FD_ALL_EVENTS;

// An event that was posted stays quiet until the matching call re-arms it. In "recv re-arms
// FD_READ" the first probe gives FD_READ and FD_WRITE, Recv re-arms only the read, and the second
// probe gives FD_READ alone. The interest then lacks kWatchIn, because that second FD_READ is
// unanswered, and kWatchOut, because no send has blocked since FD_WRITE.
const Row kRows[] = {
    {"connect succeeds: FD_CONNECT then FD_WRITE",
     kAll,
     SocketPhase::Connecting,
     {P(Ready(false, true, 0))},
     {{FD_CONNECT, 0}, {FD_WRITE, 0}},
     SocketPhase::Connected,
     kWatchIn | kWatchUrgent | kWatchHangUp},
    {"connect refused: FD_CONNECT with the error, nothing else",
     kAll,
     SocketPhase::Connecting,
     {P(Ready(true, true, 0, true, WSAECONNREFUSED, true, true))},
     {{FD_CONNECT, WSAECONNREFUSED}},
     SocketPhase::Done,
     0},
    {"connect still in progress: nothing",
     kAll,
     SocketPhase::Connecting,
     {P(Ready(false, false, 0))},
     {},
     SocketPhase::Connecting,
     kWatchOut},
    {"connect hang-up without an error reads as refused",
     kAll,
     SocketPhase::Connecting,
     {P(Ready(false, false, 0, true, 0, false, true))},
     {{FD_CONNECT, WSAECONNREFUSED}},
     SocketPhase::Done,
     0},
    {"FD_READ once until recv",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, true, 10)), P(Ready(true, false, 20))},
     {{FD_READ, 0}, {FD_WRITE, 0}},
     SocketPhase::Connected,
     kWatchUrgent | kWatchHangUp},
    {"recv re-arms FD_READ",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, true, 10)), Do(Recv), P(Ready(true, true, 5))},
     {{FD_READ, 0}, {FD_WRITE, 0}, {FD_READ, 0}},
     SocketPhase::Connected,
     kWatchUrgent | kWatchHangUp},
    {"FD_READ not posted without bytes",
     FD_READ,
     SocketPhase::Connected,
     {P(Ready(false, true, 0))},
     {},
     SocketPhase::Connected,
     kWatchIn},
    {"FD_WRITE again only after a send that would block",
     kAll,
     SocketPhase::Connected,
     {P(Ready(false, true, 0)), P(Ready(false, true, 0)), Do(SendBlocked),
      P(Ready(false, true, 0))},
     {{FD_WRITE, 0}, {FD_WRITE, 0}},
     SocketPhase::Connected,
     kWatchIn | kWatchUrgent | kWatchHangUp},
    {"end of stream with nothing unread: FD_CLOSE 0",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, true, 0, true))},
     {{FD_WRITE, 0}, {FD_CLOSE, 0}},
     SocketPhase::Done,
     0},
    {"end of stream waits until the data is read",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, false, 7, true)), Do(Recv), P(Ready(true, false, 0, true))},
     {{FD_READ, 0}, {FD_CLOSE, 0}},
     SocketPhase::Done,
     0},
    {"end of stream while FD_READ is unanswered: nothing watched until recv",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, false, 7)), P(Ready(true, false, 7, true))},
     {{FD_READ, 0}},
     SocketPhase::Connected,
     kWatchOut | kWatchUrgent},
    {"end of stream without FD_READ selected closes at once",
     FD_CLOSE,
     SocketPhase::Connected,
     {P(Ready(true, false, 7, true))},
     {{FD_CLOSE, 0}},
     SocketPhase::Done,
     0},
    {"a reset closes with its error at once",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, true, 3, true, WSAECONNRESET, true, true))},
     {{FD_CLOSE, WSAECONNRESET}},
     SocketPhase::Done,
     0},
    {"hung up with unread data: only the reads are watched",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, true, 3, true, 0, false, true))},
     {{FD_READ, 0}, {FD_WRITE, 0}},
     SocketPhase::Connected,
     0},
    {"nothing after FD_CLOSE",
     kAll,
     SocketPhase::Connected,
     {P(Ready(true, true, 0, true)), Do(Recv), P(Ready(true, true, 4, true))},
     {{FD_WRITE, 0}, {FD_CLOSE, 0}},
     SocketPhase::Done,
     0},
    {"FD_ACCEPT once until accept",
     kAll,
     SocketPhase::Listening,
     {P(Ready(true, false, 0)), P(Ready(true, false, 0)), Do(Accept), P(Ready(true, false, 0))},
     {{FD_ACCEPT, 0}, {FD_ACCEPT, 0}},
     SocketPhase::Listening,
     0},
    {"unselected events are not posted",
     FD_READ | FD_CLOSE,
     SocketPhase::Connecting,
     {P(Ready(true, true, 5))},
     {{FD_READ, 0}},
     SocketPhase::Connected,
     kWatchHangUp},
    {"an idle socket makes nothing",
     kAll,
     SocketPhase::Idle,
     {P(Ready(true, true, 5, true))},
     {},
     SocketPhase::Idle,
     0},
};

// Turns a list into text such as "(event,error)(event,error)", so one comparison covers number,
// order and errors, and a failure prints both lists. An empty list gives an empty string.
std::string Describe(const std::vector<SelectEvent>& events) {
    std::string s;
    for (const auto& e : events)
        s += "(" + std::to_string(e.event) + "," + std::to_string(e.error) + ")";
    return s;
}

} // namespace

// Replays each row's actions in order and gathers the events of all its probes. The phase belongs
// to the caller: Collect moves it on from row.start, and the next probe starts from where the last
// one left it.
TEST(SelectStateTest, WinSockEventRules) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        SelectState state;
        state.Select(row.mask);
        SocketPhase phase = row.start;
        std::vector<SelectEvent> got;
        for (const Action& a : row.actions) {
            switch (a.step) {
            case Probe: {
                // Collect fills the array from the front and returns how many entries it wrote, so
                // only the first n may be copied.
                SelectEvent out[SelectState::kMaxEvents];
                int n = state.Collect(phase, a.ready, out);
                got.insert(got.end(), out, out + n);
                break;
            }
            case Recv:
                state.OnRecv();
                break;
            case SendBlocked:
                state.OnSendWouldBlock();
                break;
            case Accept:
                state.OnAccept();
                break;
            }
        }
        EXPECT_EQ(Describe(got), Describe(row.expected));
        EXPECT_EQ(static_cast<int>(phase), static_cast<int>(row.end));
        // Read only after the last action, since the interest follows from both the final phase
        // and the events still waiting for an answer.
        EXPECT_EQ(state.Interest(phase), row.interest);
    }
}

// The second probe gives 0 events because both were already posted and neither a recv nor a
// blocked send followed. Calling Select again, even with the same mask, is enough to post both
// anew from an unchanged readiness.
TEST(SelectStateTest, ANewSelectArmsEverythingAgain) {
    SelectState state;
    state.Select(FD_READ | FD_WRITE);
    SocketPhase phase = SocketPhase::Connected;
    SelectEvent out[SelectState::kMaxEvents];
    EXPECT_EQ(state.Collect(phase, Ready(true, true, 1), out), 2);
    EXPECT_EQ(state.Collect(phase, Ready(true, true, 1), out), 0);
    state.Select(FD_READ | FD_WRITE);
    EXPECT_EQ(state.Collect(phase, Ready(true, true, 1), out), 2);
}
