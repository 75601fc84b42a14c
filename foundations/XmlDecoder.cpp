// Decoding of texts and values: character and entity references, whitespace normalisation of
// attribute values, and the conversion of UTF-16 input.
#include "foundations/XmlParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace xml_detail {

int EncodeUtf8(uint32_t code, char* out) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

char* Utf16ToUtf8(const unsigned char* input, size_t size, size_t* length) {
    const bool bigEndian = input[0] == 0xFE;
    // Every unit becomes at most three bytes (a pair of units four).
    char* out = static_cast<char*>(std::malloc(size / 2 * 3 + 1));
    if (!out)
        return nullptr;
    auto unitAt = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(input[i]) << 8 | input[i + 1])
                         : (uint32_t(input[i + 1]) << 8 | input[i]);
    };
    size_t n = 0;
    size_t i = 2;
    while (i + 1 < size) {
        uint32_t unit = unitAt(i);
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size) {
            uint32_t low = unitAt(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = (((unit & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
                i += 2;
            }
        }
        n += EncodeUtf8(unit, out + n); // a lone surrogate becomes U+FFFD
    }
    out[n] = '\0';
    if (char* trimmed = static_cast<char*>(std::realloc(out, n + 1)))
        out = trimmed;
    *length = n;
    return out;
}

namespace {

// Reads "&#123;" or "&#x1F;" at s (s[0] == '&', s[1] == '#'). Returns the length of the
// reference and the code point, or 0 when it is not a complete non-zero reference.
size_t ParseCharRef(const char* s, uint32_t* code) {
    const char* p = s + 2;
    uint32_t value = 0;
    bool any = false;
    if (*p == 'x') {
        ++p;
        for (;; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                break;
            value = std::min<uint32_t>(value * 16 + digit, 0x110000);
            any = true;
        }
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = std::min<uint32_t>(value * 10 + (*p - '0'), 0x110000);
            any = true;
        }
    }
    if (!any || *p != ';' || value == 0)
        return 0;
    *code = value;
    return static_cast<size_t>(p + 1 - s);
}

// The name of an entity reference at s (s[0] is '&' or '%'), up to its ';'. Empty when there is
// no ';' before a character that cannot be in a name.
std::string_view ReferenceName(const char* s) {
    const char* p = s + 1;
    while (!(CharClass(*p) & kClassRefEnd))
        ++p;
    if (*p != ';' || p == s + 1)
        return {};
    return {s + 1, static_cast<size_t>(p - s - 1)};
}

// The five predefined entities stand for a character reference ("&#60;" and so on) each, which
// always decodes to the one character; the predefined pairs come first, so a declaration cannot
// change them.
constexpr size_t kPredefinedLength = 5;
char PredefinedCharacter(std::string_view name) {
    switch (name.size()) {
    case 2:
        if (name == "lt")
            return '<';
        if (name == "gt")
            return '>';
        return '\0';
    case 3:
        return name == "amp" ? '&' : '\0';
    case 4:
        if (name == "quot")
            return '"';
        if (name == "apos")
            return '\'';
        return '\0';
    default:
        return '\0';
    }
}

// Copies [r, end) down to w (w <= r) and returns the end of the copy. Forward in words: the output
// stays behind the input, so every word is read before its bytes are written over, and nothing
// past the run is read.
char* CopyDown(char* w, char* r, const char* end) {
    for (; end - r >= 8; r += 8, w += 8) {
        uint64_t word;
        std::memcpy(&word, r, 8);
        std::memcpy(w, &word, 8);
    }
    while (r < end)
        *w++ = *r++;
    return w;
}

// The character a predefined reference at s (s[0] == '&') stands for and the reference's length;
// '\0' when there is none at s.
char PredefinedAt(const char* s, size_t* length) {
    switch (s[1]) {
    case 'l':
    case 'g':
        if (s[2] == 't' && s[3] == ';') {
            *length = 4;
            return s[1] == 'l' ? '<' : '>';
        }
        return '\0';
    case 'a':
        if (s[2] == 'm' && s[3] == 'p' && s[4] == ';') {
            *length = 5;
            return '&';
        }
        if (s[2] == 'p' && s[3] == 'o' && s[4] == 's' && s[5] == ';') {
            *length = 6;
            return '\'';
        }
        return '\0';
    case 'q':
        if (s[2] == 'u' && s[3] == 'o' && s[4] == 't' && s[5] == ';') {
            *length = 6;
            return '"';
        }
        return '\0';
    default:
        return '\0';
    }
}

// Output of a decode: written over the input while it stays behind the read position, moved into
// an allocated block once it would overtake it.
class DecodeOutput {
public:
    explicit DecodeOutput(char* start, char* write) : start_(start), write_(write) {}
    ~DecodeOutput() {
        if (heap_)
            std::free(heap_);
    }

    // Copies the bytes at r that have none of the classes in stop, while the output is still
    // written over the input; returns the first byte not copied.
    char* copyRun(char* r, uint16_t stop) {
        if (heap_)
            return r;
        char* end = ScanTo(r, stop);
        write_ = write_ == r ? end : CopyDown(write_, r, end);
        return end;
    }

    // readPosition: the next unread byte of the input itself.
    bool put(char c, const char* readPosition) {
        if (!heap_) {
            if (write_ < readPosition) {
                *write_++ = c;
                return true;
            }
            if (!moveToHeap(readPosition))
                return false;
        }
        if (size_ + 1 >= capacity_ && !grow())
            return false;
        heap_[size_++] = c;
        return true;
    }

    // Ends the text; returns it with its length and whether it was allocated.
    char* finish(size_t* length, bool* owned) {
        if (heap_) {
            heap_[size_] = '\0';
            *length = size_;
            *owned = true;
            char* out = heap_;
            heap_ = nullptr;
            return out;
        }
        *write_ = '\0';
        *length = static_cast<size_t>(write_ - start_);
        *owned = false;
        return start_;
    }

private:
    bool moveToHeap(const char* readPosition) {
        size_t done = static_cast<size_t>(write_ - start_);
        capacity_ = done + std::strlen(readPosition) + 64;
        heap_ = static_cast<char*>(std::malloc(capacity_));
        if (!heap_)
            return false;
        std::memcpy(heap_, start_, done);
        size_ = done;
        return true;
    }
    bool grow() {
        size_t capacity = capacity_ * 2;
        char* grown = static_cast<char*>(std::realloc(heap_, capacity));
        if (!grown)
            return false;
        heap_ = grown;
        capacity_ = capacity;
        return true;
    }

    char* start_;
    char* write_;
    char* heap_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Type '*': drop leading spaces, collapse runs of spaces, drop a trailing space.
size_t CollapseSpaces(char* s, size_t length) {
    size_t w = 0;
    for (size_t r = 0; r < length; ++r) {
        if (s[r] == ' ' && (w == 0 || s[w - 1] == ' '))
            continue;
        s[w++] = s[r];
    }
    if (w && s[w - 1] == ' ')
        --w;
    s[w] = '\0';
    return w;
}

} // namespace

const XmlParser::Entity* XmlParser::findEntity(std::string_view name, bool parameter) const {
    // The predefined entities come before any declaration of the same name.
    static const Entity predefined[] = {
        {"&#60;", 5}, {"&#62;", 5}, {"&#38;", 5}, {"&#34;", 5}, {"&#39;", 5}};
    if (!parameter) {
        switch (PredefinedCharacter(name)) {
        case '<':
            return &predefined[0];
        case '>':
            return &predefined[1];
        case '&':
            return &predefined[2];
        case '"':
            return &predefined[3];
        case '\'':
            return &predefined[4];
        default:
            break;
        }
    }
    const auto& table = parameter ? parameter_ : general_;
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

bool XmlParser::charge(size_t units, std::string_view name, const char* at) {
    spent_ += units;
    if (spent_ <= budget_)
        return true;
    fail(at, "entity expansion limit exceeded &%.*s;",
         static_cast<int>(std::min<size_t>(name.size(), 64)), name.data());
    return false;
}

char* XmlParser::decode(char* s, char type, size_t* length, bool* owned) {
    *owned = false;
    const bool attribute = type == kAttrCData || type == kAttrOther;
    const char refChar = type == kEntityValue ? '%' : '&';

    // The bytes that may need more than a copy: references, and whitespace in attribute values
    // (a space only where runs of spaces collapse).
    uint16_t stop = kClassNul | kClassAmp;
    if (type == kCData)
        stop = kClassNul;
    else if (type == kEntityValue)
        stop |= kClassPercent;
    else if (type == kAttrCData)
        stop |= kClassAttrDecode;
    else if (type == kAttrOther)
        stop |= kClassAttrDecode | kClassSpace;

    // Most texts need nothing: leave them where they are.
    char* r = ScanTo(s, stop);
    if (!*r) {
        *length = static_cast<size_t>(r - s);
        return s;
    }

    // Texts and CDATA values with predefined and character references only, the usual case,
    // shrink where they are: each such reference is longer than what it stands for. Anything
    // else goes on below from where this stops.
    char* w = r;
    if (type == kText || type == kAttrCData) {
        for (;;) {
            const char c = *r;
            if (c == '&') {
                size_t n;
                uint32_t code;
                if (char predefined = PredefinedAt(r, &n)) {
                    if (spent_ + 1 + kPredefinedLength > budget_)
                        break;
                    spent_ += 1 + kPredefinedLength;
                    *w++ = predefined;
                    r += n;
                } else if (r[1] == '#' && (n = ParseCharRef(r, &code)) != 0) {
                    w += EncodeUtf8(code, w);
                    r += n;
                } else {
                    break;
                }
            } else if (!c) {
                *w = '\0';
                *length = static_cast<size_t>(w - s);
                return s;
            } else {
                *w++ = ' '; // whitespace in a value
                ++r;
            }
            char* end = ScanTo(r, stop);
            w = w == r ? end : CopyDown(w, r, end);
            r = end;
        }
    }

    DecodeOutput out(s, w);
    // Replacement texts being read, innermost last; the input itself is read through r.
    const char* stack[kMaxEntityDepth];
    size_t depth = 0;
    bool ok = true;
    while (ok) {
        if (!depth)
            r = out.copyRun(r, stop);
        const char* p = depth ? stack[depth - 1] : r;
        char c = *p;
        if (!c) {
            if (!depth)
                break;
            --depth;
            continue;
        }
        size_t consumed = 1;
        if (c == '&' && p[1] == '#') {
            uint32_t code;
            if (size_t n = ParseCharRef(p, &code)) {
                char bytes[4];
                int count = EncodeUtf8(code, bytes);
                const char* readPosition = depth ? r : p + n;
                for (int i = 0; i < count && ok; ++i)
                    ok = out.put(bytes[i], readPosition);
                if (depth)
                    stack[depth - 1] += n;
                else
                    r += n;
                continue;
            }
        } else if (c == refChar) {
            std::string_view name = ReferenceName(p);
            char predefined = c == '&' ? PredefinedCharacter(name) : '\0';
            const Entity* entity =
                name.empty() || predefined ? nullptr : findEntity(name, c == '%');
            if (entity || predefined) {
                if (depth == kMaxEntityDepth) {
                    fail(r, "entity expansion limit exceeded &%.*s;",
                         static_cast<int>(std::min<size_t>(name.size(), 64)), name.data());
                    break;
                }
                if (!charge(1 + (entity ? entity->length : kPredefinedLength), name, r))
                    break;
                size_t n = name.size() + 2;
                if (depth)
                    stack[depth - 1] += n;
                else
                    r += n;
                if (predefined) {
                    // The replacement is the character reference of this character.
                    ok = out.put(predefined, r);
                    continue;
                }
                stack[depth++] = entity->text;
                continue;
            }
        }
        if (attribute && IsXmlSpace(c))
            c = ' ';
        if (depth)
            stack[depth - 1] += consumed;
        else
            r += consumed;
        ok = out.put(c, r);
    }
    if (!ok)
        fail(r, "out of memory");

    char* result = out.finish(length, owned);
    if (type == kAttrOther)
        *length = CollapseSpaces(result, *length);
    return result;
}

} // namespace xml_detail
