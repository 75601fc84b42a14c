// Parse and free of a 50 KB and a 5 MB document: the suite's XML reader against pugixml on the
// same text. Both parse in place from a fresh copy of the text, so the copy is part of both.
#include "foundations/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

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

void OursParseFree(benchmark::State& state) {
    const std::string& text = Document(state.range(0));
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        std::copy(text.begin(), text.end(), buffer.begin());
        XmlNode* root = XmlParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
        benchmark::DoNotOptimize(root->child);
        XmlFree(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void PugixmlParseFree(benchmark::State& state) {
    const std::string& text = Document(state.range(0));
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        std::copy(text.begin(), text.end(), buffer.begin());
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_buffer_inplace(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Argument 0: the 50 KB document; 1: the 5 MB one.
BENCHMARK(OursParseFree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PugixmlParseFree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
