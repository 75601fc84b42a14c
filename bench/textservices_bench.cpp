// The text engine on a scripted host: one character typed at the end of a 100,000-character
// multi-line text (goal under 2 ms), the repaint after it (goal under 2 ms), and loading 1 MB of
// text with its first layout (goal under 100 ms).
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>

#include "tests/platform/textservices/offscreen_env.h"
#include "tests/platform/textservices/scripted_host.h"

namespace {

// Cycles through the eight words and adds a line break after each ninth, so line k starts with
// words[k % 8]. The last addition may overshoot; the resize cuts the text to exactly length
// characters.
std::wstring MakeText(size_t length) {
    static const std::wstring words[] = {L"recorder ", L"channel ", L"12:45 ", L"speed ",
                                         L"alarm ",    L"route ",   L"GPS ",   L"vehicle "};
    std::wstring text;
    size_t n = 0;
    while (text.size() < length) {
        text += words[n % 8];
        if (++n % 9 == 0) {
            text += L"\r\n";
        }
    }
    text.resize(length);
    // The cut can split a line break. MakeText(63) builds 62 characters of words plus a break, 64
    // in all, and the cut leaves a lone carriage return, replaced here without changing the
    // length.
    if (!text.empty() && text.back() == L'\r') {
        text.back() = L'.';
    }
    return text;
}

struct Engine {
    ScriptedHost host;
    ITextServices* services = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;

    Engine() {
        host.client = {0, 0, 640, 480};
        ITextUnknown* unknown = nullptr;
        CreateTextServices(nullptr, &host, &unknown);
        void* object = nullptr;
        // The query yields a reference of its own, released in the destructor, so the creation
        // reference can go at once.
        unknown->QueryInterface(TextInterface::TextServices, &object);
        unknown->Release();
        services = static_cast<ITextServices*>(object);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, 640, 480);
        old = SelectObject(dc, bitmap);
    }
    ~Engine() {
        // A bitmap must not be deleted while it is selected into a DC, so the previous one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        services->Release();
    }
    LRESULT Send(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) {
        LRESULT result = 0;
        services->TxSendMessage(msg, wparam, lparam, &result);
        return result;
    }
    void Draw() {
        // Matches the client rectangle and the bitmap size set in the constructor; the three have
        // to change together.
        RECT bounds{0, 0, 640, 480};
        services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr,
                         nullptr, nullptr, 0, TXTVIEW_ACTIVE);
    }
};

void PrepareLongText(Engine& engine) {
    const std::wstring text = MakeText(100000);
    engine.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    engine.Send(WM_SETFOCUS);
    engine.Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    // Raised before any typing, because characters beyond the text limit would be refused.
    engine.Send(EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    engine.Send(EM_SETSEL, 100000, 100000);
    // Painting once here keeps the cost of the first paint out of the timed loops.
    engine.Draw();
}

// What is typed: words and, every few words, Return, so that the text keeps its shape however
// many iterations run.
wchar_t Typed(size_t n) {
    static const wchar_t pattern[] = L"fleet video 42 \r";
    // The size includes the terminating null, hence the minus one: 16 characters repeat, so n = 15
    // gives Return and n = 16 starts again at f.
    return pattern[n % (std::size(pattern) - 1)];
}

void TypeAtEndOf100k(benchmark::State& state) {
    Engine engine;
    PrepareLongText(engine);
    size_t n = 0;
    for (auto _ : state) {
        engine.Send(WM_CHAR, Typed(n++));
    }
    std::wstring text;
    engine.services->TxGetText(&text);
    // After 50 keystrokes at least 100,050 characters must be present; otherwise the timings would
    // describe rejected input.
    if (text.size() < 100000 + n) {
        state.SkipWithError("typing was refused");
    }
}
BENCHMARK(TypeAtEndOf100k)->Unit(benchmark::kMicrosecond);

void RepaintAfterTyping(benchmark::State& state) {
    Engine engine;
    PrepareLongText(engine);
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Untimed, but needed in each pass so that the drawing has a change to show.
        engine.Send(WM_CHAR, Typed(n++));
        state.ResumeTiming();
        engine.Draw();
    }
}
BENCHMARK(RepaintAfterTyping)->Unit(benchmark::kMicrosecond);

void TypeAndRepaint(benchmark::State& state) {
    Engine engine;
    PrepareLongText(engine);
    size_t n = 0;
    for (auto _ : state) {
        engine.Send(WM_CHAR, Typed(n++));
        engine.Draw();
    }
}
BENCHMARK(TypeAndRepaint)->Unit(benchmark::kMicrosecond);

void Load1MB(benchmark::State& state) {
    Engine engine;
    const std::wstring text = MakeText(1 << 20);
    for (auto _ : state) {
        engine.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // A line count depends on the text being broken into lines, so asking for it brings the
        // layout into the timed part.
        benchmark::DoNotOptimize(engine.Send(EM_GETLINECOUNT));
    }
}
BENCHMARK(Load1MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
