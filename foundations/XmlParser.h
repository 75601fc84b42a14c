// The parse of one document: state that lives only while XmlParseBuffer runs. Not part of the
// public interface.
#pragma once

#include "foundations/XmlArena.h"
#include "foundations/XmlDocument.h"
#include "foundations/XmlInternal.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xml_detail {

// Limits that keep hostile input from exhausting memory or time. Entity expansion is charged one
// unit per reference plus the length of its replacement text (and the scan of the circular check);
// a document may spend kExpansionBase plus kExpansionPerByte units per input byte, far above what
// predefined references in any real document need.
constexpr size_t kExpansionBase = size_t(4) << 20;
constexpr size_t kExpansionPerByte = 4;
constexpr size_t kMaxEntityDepth = 32;

// Character classes of the scanner, one table look-up per byte.
enum : uint16_t {
    kClassTagSpace = 1,     // " \t\r\n"
    kClassNameEnd = 2,      // NUL, tag space, '/', '>': ends a tag name
    kClassAttrNameEnd = 4,  // NUL, tag space, '=', '/', '>': ends an attribute name
    kClassEndNameEnd = 8,   // NUL, tag space, '>': ends the name of an end tag
    kClassSpace = 16,       // " \t\r\n\v\f"
    kClassAttrDecode = 32,  // '&' and kClassSpace but ' ': a CDATA value needs decoding
    kClassRefEnd = 64,      // NUL, ";&%<>\"'" and tag space: ends the name of a reference
    kClassTextStop = 128,   // NUL, '<', '&': ends a run of plain character data
    kClassNul = 256,        // NUL
    kClassAmp = 512,        // '&'
    kClassPercent = 1024,   // '%'
    kClassValueStop = 2048, // NUL, quotes, '&' and kClassSpace: the bytes an attribute value's
                            // scan looks at
    kClassQuote = 4096,     // '"' and '\''
    kClassNameStart = 8192, // letters, '_', ':' and the bytes of multi-byte characters
};

constexpr std::array<uint16_t, 256> MakeCharClasses() {
    std::array<uint16_t, 256> table{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] |= kClassTagSpace | kClassNameEnd | kClassAttrNameEnd | kClassEndNameEnd;
    for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'})
        table[c] |= kClassSpace | (c == ' ' ? 0 : kClassAttrDecode);
    table[0] |= kClassNameEnd | kClassAttrNameEnd | kClassEndNameEnd | kClassTextStop | kClassNul;
    table['/'] |= kClassNameEnd | kClassAttrNameEnd;
    table['>'] |= kClassNameEnd | kClassAttrNameEnd | kClassEndNameEnd;
    table['='] |= kClassAttrNameEnd;
    table['&'] |= kClassAttrDecode | kClassTextStop | kClassAmp;
    table['<'] |= kClassTextStop;
    table['%'] |= kClassPercent;
    for (unsigned char c : {'\0', '"', '\'', '&', ' ', '\t', '\r', '\n', '\v', '\f'})
        table[c] |= kClassValueStop;
    for (unsigned c = 0; c < 256; ++c)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80)
            table[c] |= kClassNameStart;
    table['"'] |= kClassQuote;
    table['\''] |= kClassQuote;
    for (unsigned char c : {'\0', ';', '&', '%', '<', '>', '"', '\'', ' ', '\t', '\r', '\n'})
        table[c] |= kClassRefEnd;
    return table;
}
inline constexpr std::array<uint16_t, 256> kCharClasses = MakeCharClasses();

inline uint16_t CharClass(char c) {
    return kCharClasses[static_cast<unsigned char>(c)];
}
// The first byte at p or after it that has one of the classes in stop, which must include
// kClassNul or a class of NUL, so that the scan ends at the buffer's terminating NUL.
inline char* ScanTo(char* p, uint16_t stop) {
    for (;; p += 4) {
        if (CharClass(p[0]) & stop)
            return p;
        if (CharClass(p[1]) & stop)
            return p + 1;
        if (CharClass(p[2]) & stop)
            return p + 2;
        if (CharClass(p[3]) & stop)
            return p + 3;
    }
}

// memcmp() == 0 for the short names of markup, a word at a time where both strings have eight
// bytes before end.
inline bool SameBytes(const char* a, const char* b, size_t n, const char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (end - a >= 8 && end - b >= 8) {
        for (;;) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (n <= 8)
                return n == 0 || ((x ^ y) << (64 - 8 * n)) == 0;
            if (x != y)
                return false;
            a += 8;
            b += 8;
            n -= 8;
            if (end - a < 8 || end - b < 8)
                break;
        }
    }
#endif
    return std::memcmp(a, b, n) == 0;
}

// strcmp() == 0 for the short names of markup.
inline bool SameText(const char* a, const char* b) {
    while (*a == *b) {
        if (!*a)
            return true;
        ++a;
        ++b;
    }
    return false;
}

inline bool IsXmlSpace(char c) {
    return CharClass(c) & kClassSpace;
}
constexpr const char kSpaces[] = " \t\r\n\v\f";
// Whitespace as the tag syntax knows it.
constexpr const char kTagSpaces[] = " \t\r\n";

// Converts UTF-16 (the first byte tells the byte order: 0xFE big-endian, 0xFF little-endian; the
// two bytes of the byte-order mark are skipped) into a new NUL-terminated UTF-8 buffer. Unpaired
// surrogates become U+FFFD. Returns NULL when out of memory; *length receives the byte count.
char* Utf16ToUtf8(const unsigned char* input, size_t size, size_t* length);

// Appends the UTF-8 form of a code point (U+FFFD for values that are not characters) and returns
// the number of bytes written (1 to 4).
int EncodeUtf8(uint32_t code, char* out);

class XmlParser {
public:
    // The document's records and lists are carved from arena.
    XmlParser(XmlDocument* doc, XmlArena* arena, char* start, size_t length);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    void run();

    // Decoding types.
    static constexpr char kText = '&';
    static constexpr char kCData = 'c';
    static constexpr char kAttrCData = ' ';
    static constexpr char kAttrOther = '*';
    static constexpr char kEntityValue = '%';

    // Decodes the NUL-terminated string s by type. The result is s itself when it fits in place,
    // else a malloc'd string (*owned). On running out of the expansion budget the error is
    // recorded and failed() turns true; the result is still a valid string.
    char* decode(char* s, char type, size_t* length, bool* owned);

    bool failed() const { return failed_; }

private:
    struct Entity {
        const char* text;
        size_t length;
    };
    // Groups and pieces are 32 bytes: counting them is then a shift, not a division.
    struct alignas(32) Group {
        XmlNode* head;
        XmlNode* last;
        size_t nameLength;
    };
    // A piece of an element's character data waiting to be joined: in the work buffer, or
    // allocated by decoding (owned).
    struct alignas(32) Piece {
        Piece(char* t, size_t n, bool o) : text(t), length(n), owned(o) {}
        char* text;
        size_t length;
        bool owned;
    };
    // An open element. Its name groups are groups_[firstGroup...]: groups are added only to the
    // innermost open element, so those of the open elements lie in groups_ outermost first.
    struct Frame {
        XmlNode* node;
        size_t nameLength;
        size_t textLength;
        // Text of more than one piece is collected in pieces_ from firstPiece on and joined into
        // the arena once the element closes.
        size_t firstPiece;
        XmlNode* lastChild;
        size_t firstGroup;
        size_t lastGroup; // index in groups_ of the group that took the last child
        bool joining;
        bool indexed; // groupIndex_[depth] holds this element's groups
    };
    struct AttlistEntry {
        char* element;
        std::vector<char*> triples; // attribute, default (or NULL), type
    };
    struct PiEntry {
        char* target;
        std::vector<char*> texts;
        std::string markers;
    };

    // Errors: records "[error near line %d]: ..." once and returns nullptr.
    char* fail(const char* at, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool acceptedEnd(const char* p) const { return !*p && p == end_ - 1 && savedLast_ == '>'; }
    char* findClose(char* from, const char* sequence, char** after);

    // Markup; each returns the position after the markup, or nullptr after an error.
    char* startTag(char* s);
    char* endTag(char* s);
    char* comment(char* lt);
    char* cdata(char* lt);
    char* doctype(char* lt);
    char* processingInstruction(char* lt);

    void openElement(char* name, size_t nameLength, char** attributes);
    void closeElement();
    // Appends a piece of character data (NUL-terminated, length bytes) to the open element,
    // decoded by type when decodeIt.
    void appendText(char* piece, size_t length, bool decodeIt, char type);
    // Stores the joined text of an element in the arena.
    void storeJoinedText(Frame& frame);
    Frame& pushFrame(XmlNode* node, size_t nameLength);
    Group* findGroup(Frame& frame, size_t depth, const char* name, size_t nameLength);

    // DTD.
    bool internalSubset(char* s);
    char* entityDeclaration(char* s);
    char* attlistDeclaration(char* s);
    void recordAttlist(char* element, char* attribute, char* value, const char* type);
    const AttlistEntry* attlistFor(const char* element) const;
    bool refersTo(const char* value, std::string_view name);
    void recordInstruction(char* content);

    // Entities.
    const Entity* findEntity(std::string_view name, bool parameter) const;
    bool charge(size_t units, std::string_view name, const char* at);

    // Moves the tables collected during the parse into the document.
    void finish();

    XmlDocument* doc_;
    XmlArena* arena_;
    char* start_;
    char* end_;
    char savedLast_ = '\0';
    bool failed_ = false;

    std::vector<Frame> frames_;
    size_t depth_ = 0;
    std::vector<Group> groups_; // storage: groups_[0...groupCount_) are in use
    size_t groupCount_ = 0;
    // Per depth, the groups of an element with many names by name (index in groups_).
    std::vector<std::unordered_map<std::string_view, size_t>> groupIndex_;
    std::vector<Piece> pieces_; // of the open elements whose text is joined, outermost first

    std::unordered_map<std::string_view, Entity> general_;
    std::unordered_map<std::string_view, Entity> parameter_;
    std::vector<char*> ownedParameterTexts_;
    std::vector<char*> declared_; // general entities: name, value, ...
    std::vector<AttlistEntry> attlists_;
    std::unordered_map<std::string_view, size_t> attlistIndex_;
    std::vector<PiEntry> instructions_;
    std::unordered_map<std::string_view, size_t> instructionIndex_;

    std::vector<size_t> ownedScratch_;

    // The bytes an attribute value's scan stops at: spaces matter only to a value that may be
    // declared other than CDATA.
    uint16_t valueStop_ = kClassNul | kClassAttrDecode | kClassQuote;

    size_t budget_ = 0;
    size_t spent_ = 0;
};

} // namespace xml_detail
