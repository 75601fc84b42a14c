// The multi-line edit control in a stand-in host: one character typed through the control at the
// end of a 100,000-character text (goal under 2 ms), the repaint of the edit after it (goal under
// 2 ms), both together, and loading 1 MB of text through WM_SETTEXT (goal under 100 ms).
#include <benchmark/benchmark.h>

#include "tests/ui/controls/edit_harness.h"
#include "ui/core/resources/headless.h"

#include <string>

namespace {

using namespace ZeDiruvu;

constexpr char kLayout[] = R"(<richedit id="1" pos="0,0,640,480" multilines="1" wantreturn="1"
                                      vscrollbar="1" autovscroll="1" maxbuf="0x7FFFFFFE"/>)";

std::wstring MakeText(size_t length) {
    static const std::wstring words[] = {L"recorder ", L"channel ", L"12:45 ", L"speed ",
                                         L"alarm ",    L"route ",   L"GPS ",   L"vehicle "};
    std::wstring text;
    size_t n = 0;
    while (text.size() < length) {
        text += words[n % 8];
        if (++n % 9 == 0)
            text += L"\r\n";
    }
    text.resize(length);
    if (!text.empty() && text.back() == L'\r')
        text.back() = L'.';
    return text;
}

// Words and, every few words, Return, so that the text keeps its shape.
wchar_t Typed(size_t n) {
    static const wchar_t pattern[] = L"fleet video 42 \r";
    return pattern[n % (std::size(pattern) - 1)];
}

void Prepare(edittest::EditHarness& harness) {
    const std::wstring text = MakeText(100000);
    harness.edit->SetWindowText(text.c_str());
    harness.edit->SetFocus();
    harness.Send(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    harness.Send(EM_SETSEL, 100000, 100000);
    harness.Send(EM_SCROLLCARET);
    harness.Paint();
}

void TypeAtEndOf100k(benchmark::State& state) {
    edittest::EditHarness harness(kLayout);
    Prepare(harness);
    size_t n = 0;
    for (auto _ : state)
        harness.Send(WM_CHAR, Typed(n++), 1);
    if (harness.edit->GetWindowText().GetLength() < static_cast<int>(100000 + n))
        state.SkipWithError("typing was refused");
}
BENCHMARK(TypeAtEndOf100k)->Unit(benchmark::kMicrosecond);

void RepaintAfterTyping(benchmark::State& state) {
    edittest::EditHarness harness(kLayout);
    Prepare(harness);
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        harness.Send(WM_CHAR, Typed(n++), 1);
        state.ResumeTiming();
        harness.Paint();
    }
}
BENCHMARK(RepaintAfterTyping)->Unit(benchmark::kMicrosecond);

void TypeAndRepaint(benchmark::State& state) {
    edittest::EditHarness harness(kLayout);
    Prepare(harness);
    size_t n = 0;
    for (auto _ : state) {
        harness.Send(WM_CHAR, Typed(n++), 1);
        harness.Paint();
    }
}
BENCHMARK(TypeAndRepaint)->Unit(benchmark::kMicrosecond);

void Load1MB(benchmark::State& state) {
    edittest::EditHarness harness(kLayout);
    const std::wstring text = MakeText(1 << 20);
    for (auto _ : state) {
        harness.edit->SetWindowText(text.c_str());
        benchmark::DoNotOptimize(harness.Send(EM_GETLINECOUNT));
    }
    if (harness.edit->GetWindowText().GetLength() != static_cast<int>(text.size()))
        state.SkipWithError("the text was cut");
}
BENCHMARK(Load1MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
