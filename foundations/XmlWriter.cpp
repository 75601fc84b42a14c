// Writing a node and its subtree back as text.
#include "foundations/XmlDocument.h"
#include "foundations/XmlInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace xml_detail;

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A growing text in one malloc'd block, handed to the caller at the end.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { std::free(data_); }

    bool ok() const { return ok_; }

    void append(const char* s, size_t n) {
        if (!reserve(n))
            return;
        std::memcpy(data_ + size_, s, n);
        size_ += n;
    }
    void append(const char* s) { append(s, std::strlen(s)); }
    void append(char c) { append(&c, 1); }

    // Appends at most n bytes of s, stopping at a NUL, with the markup characters escaped.
    void appendEscaped(const char* s, size_t n, bool attribute) {
        const char* end = s + n;
        while (s < end && *s) {
            const char* run = s;
            while (s < end && *s && !needsEscape(*s, attribute))
                ++s;
            append(run, s - run);
            if (s >= end || !*s)
                break;
            switch (*s) {
            case '&':
                append("&amp;", 5);
                break;
            case '<':
                append("&lt;", 4);
                break;
            case '>':
                append("&gt;", 4);
                break;
            case '"':
                append("&quot;", 6);
                break;
            // Whitespace in a value reads back as a space unless it is a reference.
            case '\t':
                append("&#x9;", 5);
                break;
            case '\n':
                append("&#xA;", 5);
                break;
            case '\r':
                append("&#xD;", 5);
                break;
            case '\v':
                append("&#xB;", 5);
                break;
            case '\f':
                append("&#xC;", 5);
                break;
            }
            ++s;
        }
    }
    void appendEscaped(const char* s, bool attribute) {
        appendEscaped(s, std::strlen(s), attribute);
    }

    // The text, trimmed to its length and NUL; ownership passes to the caller.
    char* release() {
        if (!ok_ || !reserve(1))
            return nullptr;
        data_[size_] = '\0';
        char* out = static_cast<char*>(std::realloc(data_, size_ + 1));
        if (!out)
            out = data_;
        data_ = nullptr;
        return out;
    }

private:
    static bool needsEscape(char c, bool attribute) {
        return c == '&' || c == '<' || c == '>' ||
               (attribute &&
                (c == '"' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'));
    }

    bool reserve(size_t n) {
        if (!ok_)
            return false;
        if (size_ + n < capacity_)
            return true;
        size_t capacity = std::max<size_t>(capacity_ ? capacity_ * 2 : 1024, size_ + n + 1);
        char* grown = static_cast<char*>(std::realloc(data_, capacity));
        if (!grown) {
            ok_ = false;
            return false;
        }
        data_ = grown;
        capacity_ = capacity;
        return true;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool ok_ = true;
};

class Writer {
public:
    Writer(TextBuffer& out, XmlDocument* doc) : out_(out), doc_(doc) {}

    void writeProcessingInstructions(char marker) {
        if (!doc_->processingInstr)
            return;
        for (char*** entry = doc_->processingInstr; *entry; ++entry) {
            char** e = *entry;
            size_t count = 0;
            while (e[1 + count])
                ++count;
            const char* markers = e[1 + count + 1];
            for (size_t i = 0; i < count; ++i) {
                if (markers[i] != marker)
                    continue;
                if (marker == '>')
                    out_.append('\n');
                out_.append("<?");
                out_.append(e[0]);
                if (e[1 + i][0])
                    out_.append(' ');
                out_.append(e[1 + i]);
                out_.append("?>");
                if (marker == '<')
                    out_.append('\n');
            }
        }
    }

    // Writes top and its subtree as if it had no parent and nothing after it.
    void writeTree(XmlNode* top) {
        struct Frame {
            XmlNode* node;
            size_t length; // of node->text
            size_t position;
        };
        std::vector<Frame> stack;
        XmlNode* node = top;
        for (;;) {
            // Enter node: the parent's text up to our place, then our start tag.
            if (!stack.empty()) {
                Frame& p = stack.back();
                size_t upTo = std::min<size_t>(node->offset, p.length);
                if (upTo > p.position) {
                    out_.appendEscaped(p.node->text + p.position, upTo - p.position, false);
                    p.position = upTo;
                }
            }
            bool attributes = writeStartTag(node);
            const char* text = node->text ? node->text : "";
            if (attributes && !node->child && !*text) {
                out_.append("/>");
            } else {
                out_.append('>');
                if (node->child) {
                    stack.push_back({node, std::strlen(text), 0});
                    node = node->child;
                    continue;
                }
                out_.appendEscaped(text, false);
                writeEndTag(node);
            }
            // Node is done: go on with the next element in document order, or finish parents.
            for (;;) {
                if (node != top && node->ordered) {
                    node = node->ordered;
                    break;
                }
                if (stack.empty())
                    return;
                Frame p = stack.back();
                stack.pop_back();
                if (p.position < p.length)
                    out_.appendEscaped(p.node->text + p.position, p.length - p.position, false);
                writeEndTag(p.node);
                node = p.node;
            }
        }
    }

private:
    // "<name" with the attributes and defaults; true when it wrote any. An element written with
    // attributes and nothing inside takes the short form, whether they were its own or declared
    // defaults, so that writing what was read back gives the same text.
    bool writeStartTag(XmlNode* node) {
        out_.append('<');
        out_.append(node->name ? node->name : "");
        char** list = node->attributes ? node->attributes : g_emptyList;
        size_t count = AttributeCount(list);
        // Of several attributes with one name only the first is written.
        std::unordered_set<std::string_view> seen;
        const bool useSet = count > 16;
        for (size_t i = 0; i < count; ++i) {
            const char* name = list[2 * i];
            bool duplicate = false;
            if (useSet) {
                duplicate = !seen.insert(name).second;
            } else {
                for (size_t j = 0; j < i && !duplicate; ++j)
                    duplicate = std::strcmp(list[2 * j], name) == 0;
            }
            if (!duplicate)
                writeAttribute(name, list[2 * i + 1]);
        }
        bool wrote = count > 0;
        if (char** entry = AttlistEntry(doc_, node->name)) {
            for (size_t i = 1; entry[i]; i += 3) {
                // A declared name that could not read back as one attribute is not written.
                if (!entry[i + 1] || std::strpbrk(entry[i], "=/>"))
                    continue;
                // Not when the element has its own, nor for a repeated declaration.
                bool overridden = false;
                for (size_t j = 0; j < count && !overridden; ++j)
                    overridden = std::strcmp(list[2 * j], entry[i]) == 0;
                for (size_t j = 1; j < i && !overridden; j += 3)
                    overridden = std::strcmp(entry[j], entry[i]) == 0;
                if (!overridden) {
                    writeAttribute(entry[i], entry[i + 1]);
                    wrote = true;
                }
            }
        }
        return wrote;
    }

    void writeAttribute(const char* name, const char* value) {
        out_.append(' ');
        out_.append(name);
        out_.append("=\"", 2);
        out_.appendEscaped(value ? value : "", true);
        out_.append('"');
    }

    void writeEndTag(XmlNode* node) {
        out_.append("</", 2);
        out_.append(node->name ? node->name : "");
        out_.append('>');
    }

    TextBuffer& out_;
    XmlDocument* doc_;
};

} // namespace

char* XmlToText(XmlNode* node, int32_t withDeclaration) {
    TextBuffer out;
    if (withDeclaration)
        out.append(kDeclaration, sizeof(kDeclaration) - 1);
    if (node && node->name) {
        XmlDocument* doc = DocumentOf(node);
        Writer writer(out, doc);
        const bool isRoot = !node->parent;
        if (isRoot)
            writer.writeProcessingInstructions('<');
        writer.writeTree(node);
        if (isRoot)
            writer.writeProcessingInstructions('>');
    }
    return out.release();
}
