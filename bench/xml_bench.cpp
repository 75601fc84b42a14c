// Parse and free of a 50 KB and a 5 MB document: the suite's XML reader against pugixml on the
// same text. Both parse in place from a fresh copy of the text, so the copy is part of both.
//
// The pugixml side loads with the options that do the work our reader does: references in texts
// and attribute values, whitespace in values turned into spaces, CDATA, and whitespace-only texts
// kept (our reader keeps them in the element's text, so pugixml keeps them as text nodes; its
// default drops them). Our reader leaves line ends as they are, so pugixml's line-end pass is off.
// `PugixmlDefaultParseFree` and the second `Ratio` argument time pugixml's default mode, which
// does less (it drops those texts) and so is the harder reference.
//
// `Ratio` is the figure to read: CPU time of ours over pugixml's, taken pair by pair (a batch of
// ours, then a batch of pugixml's, the order swapped every pair) and reported as the median with
// the smallest and largest ratio.
#include "decode_reference.h"
#include "foundations/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

constexpr unsigned kPugixmlOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata;

// Records of the kind the SDK and the language files carry: attributes, texts, references,
// nesting and whitespace between elements.
std::string MakeDocument(size_t targetSize) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Reply code=\"0\">\n";
    for (int i = 0; text.size() < targetSize; ++i) {
        std::string n = std::to_string(i);
        text += "  <Device id=\"" + n + "\" name=\"Bus &amp; coach " + n + "\" online=\"1\">\n";
        text += "    <Camera channel=\"1\">Front &lt;door&gt;</Camera>\n";
        text += "    <Camera channel=\"2\">Rear</Camera>\n";
        text += "    <Gps lng=\"113.9354\" lat=\"22.5500\" speed=\"42\"/>\n";
        text += "    <Remark>Depot " + n + ", line 7</Remark>\n";
        text += "  </Device>\n";
    }
    return text + "</Reply>\n";
}

const std::string& Document(size_t size) {
    static const std::string small = MakeDocument(50 * 1024);
    static const std::string large = MakeDocument(5 * 1024 * 1024);
    return size == 0 ? small : large;
}

void OursOnce(const std::string& text, std::vector<char>& buffer) {
    std::copy(text.begin(), text.end(), buffer.begin());
    XmlNode* root = XmlParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    benchmark::DoNotOptimize(root->child);
    XmlFree(root);
}

void PugixmlOnce(const std::string& text, std::vector<char>& buffer, unsigned options) {
    std::copy(text.begin(), text.end(), buffer.begin());
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer_inplace(buffer.data(), buffer.size(), options);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(doc.first_child());
}

void OursParseFree(benchmark::State& state) {
    const std::string& text = Document(state.range(0));
    std::vector<char> buffer(text.size());
    for (auto _ : state)
        OursOnce(text, buffer);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void PugixmlParseFree(benchmark::State& state) {
    const std::string& text = Document(state.range(0));
    std::vector<char> buffer(text.size());
    for (auto _ : state)
        PugixmlOnce(text, buffer, kPugixmlOptions);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void PugixmlDefaultParseFree(benchmark::State& state) {
    const std::string& text = Document(state.range(0));
    std::vector<char> buffer(text.size());
    for (auto _ : state)
        PugixmlOnce(text, buffer, pugi::parse_default);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// One iteration is one pair; a batch runs long enough (a few milliseconds) for the thread's CPU
// clock.
// Argument 1 picks pugixml's mode: 0 the comparable options, 1 its default.
void Ratio(benchmark::State& state) {
    const std::string& text = Document(state.range(0));
    const unsigned options = state.range(1) == 0 ? kPugixmlOptions : pugi::parse_default;
    const int batch = state.range(0) == 0 ? 64 : 1;
    std::vector<char> buffer(text.size());
    OursOnce(text, buffer); // warm both sides
    PugixmlOnce(text, buffer, options);
    auto timeOurs = [&] {
        double t0 = decode_reference::ThreadCpuSeconds();
        for (int i = 0; i < batch; ++i)
            OursOnce(text, buffer);
        return (decode_reference::ThreadCpuSeconds() - t0) / batch;
    };
    auto timePugixml = [&] {
        double t0 = decode_reference::ThreadCpuSeconds();
        for (int i = 0; i < batch; ++i)
            PugixmlOnce(text, buffer, options);
        return (decode_reference::ThreadCpuSeconds() - t0) / batch;
    };
    std::vector<double> ours, theirs, ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = timeOurs();
            b = timePugixml();
        } else {
            b = timePugixml();
            a = timeOurs();
        }
        oursFirst = !oursFirst;
        ours.push_back(a * 1e6);
        theirs.push_back(b * 1e6);
        ratios.push_back(a / b);
    }
    decode_reference::SetSpread(state, "ours_us", ours);
    decode_reference::SetSpread(state, "pugixml_us", theirs);
    decode_reference::SetSpread(state, "ratio", ratios);
}

// Argument 0: the 50 KB document; 1: the 5 MB one.
BENCHMARK(OursParseFree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PugixmlParseFree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PugixmlDefaultParseFree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratio)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(41)->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
