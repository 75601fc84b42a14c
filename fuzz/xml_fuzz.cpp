// Fuzz target for the XML reader and writer. Besides not crashing, a document that parsed without
// an error must write back as text that parses without an error and writes back the same.
#include "foundations/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Touches the look-ups on every element, without recursion.
void Visit(XmlNode* root) {
    XmlProcInstr(root, "xml-stylesheet");
    XmlError(root);
    for (XmlNode* node = root; node;) {
        XmlAttr(node, "id");
        XmlChild(node, "item");
        XmlIndex(node, 2);
        if (node->child) {
            node = node->child;
            continue;
        }
        while (node && node != root && !node->ordered)
            node = node->parent;
        node = (node && node != root) ? node->ordered : nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // An exact-size heap copy, so that a read past the end is caught.
    std::vector<char> buffer(data, data + size);
    XmlNode* root =
        XmlParseBuffer(buffer.empty() ? nullptr : buffer.data(), static_cast<uint32_t>(size));
    Check(root != nullptr);
    Visit(root);
    const bool clean = XmlError(root)[0] == '\0';
    char* text = XmlToText(root, 1);
    Check(text != nullptr);
    XmlFree(root);

    if (clean) {
        size_t length = std::strlen(text);
        std::vector<char> again(text, text + length);
        XmlNode* reparsed = XmlParseBuffer(again.data(), static_cast<uint32_t>(length));
        Check(XmlError(reparsed)[0] == '\0');
        char* second = XmlToText(reparsed, 1);
        Check(std::strcmp(second, text) == 0);
        std::free(second);
        XmlFree(reparsed);
    }
    std::free(text);
    return 0;
}
