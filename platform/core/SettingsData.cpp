/*
 * Turns the settings map into its text form and back. Writing puts out a bracketed line for each
 * key and then one line for each value; reading goes line by line and remembers the key that the
 * following value lines belong to. The helpers come in mirrored pairs, one quoting or escaping and
 * the other undoing it, so an escape added to one side has to be added to the other. Both maps are
 * indexed by folded names, while the entries carry a spelling for display and for writing back.
 */
#include "SettingsData.h"

#include "PathText.h"

#include <platform/text.h>

#include <cstdio>
#include <sstream>

namespace plat::detail {
namespace {

const char kHex[] = "0123456789abcdef";

// Accepts both letter cases, so text edited by hand may use capitals. Callers test for -1 before
// they calculate with the result.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on the UTF-8 bytes. They must be unsigned here: as signed values the bytes of a multi-byte
// character would compare below 0x20, and c >> 4 would give a negative index into kHex.
std::string Quote(const std::wstring& text) {
    std::string out = "\"";
    for (unsigned char c : WideToUtf8(text)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Byte 0x1B, for example, becomes \x1b from kHex[1] and kHex[11]. With line breaks
            // escaped above, a value stays on one line, which the line-based reader depends on.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Reads a quoted string at `pos`; leaves `pos` after the closing quote.
bool Unquote(const std::string& line, size_t& pos, std::wstring& text) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    // Bytes are collected first and converted once at the closing quote, because a \x escape may
    // supply just one byte of a multi-byte character. On failure `text` keeps its old contents.
    std::string raw;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            text = Utf8ToWide(raw);
            return true;
        }
        if (c != '\\') {
            raw += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\':
            raw += '\\';
            break;
        case '"':
            raw += '"';
            break;
        case 'n':
            raw += '\n';
            break;
        case 'r':
            raw += '\r';
            break;
        case 't':
            raw += '\t';
            break;
        case 'x': {
            // `pos` is on the x, and both digits must still lie inside the line. Adding 2 below
            // leaves it on the second digit; the loop's own step then moves past it.
            if (pos + 2 >= line.size())
                return false;
            const int hi = HexValue(line[pos + 1]), lo = HexValue(line[pos + 2]);
            if (hi < 0 || lo < 0)
                return false;
            raw += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        // An unknown escape fails the whole string, and ParseSettings then skips the line.
        default:
            return false;
        }
    }
    return false;
}

// The percent sign is escaped too, so that UnescapeKey can tell an escape from plain text.
// Example: A[1] becomes A%5b1%5d. Backslashes pass unchanged, as they separate the parts of the
// path.
std::string EscapeKey(const std::wstring& path) {
    std::string out;
    for (unsigned char c : WideToUtf8(path)) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool UnescapeKey(const std::string& text, std::wstring& path) {
    std::string raw;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            raw += text[i];
            continue;
        }
        // A percent sign needs two hex digits after it: "A%5b" gives 5 * 16 + 11 = 91, the '[',
        // while "A%5" is refused.
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
            return false;
        raw += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    path = Utf8ToWide(raw);
    // An empty path is refused because ParseSettings takes an empty `path` in an entry as the sign
    // that the entry is new.
    return !path.empty();
}

// On failure `value` may already be partly filled, so the caller has to discard it.
bool ParseValue(const std::string& line, SettingsValue& value) {
    size_t pos = 0;
    // The default value is spelled @ only; an empty quoted name is refused.
    if (line[0] == '@') {
        value.name.clear();
        pos = 1;
    } else if (!Unquote(line, pos, value.name) || value.name.empty()) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    const std::string rest = line.substr(pos);
    if (rest.rfind("dword:", 0) == 0) {
        const std::string digits = rest.substr(6);
        // Exactly eight digits, as FormatSettings writes them, so the number fits 32 bits.
        // Example: 0000001f gives 1 * 16 + 15 = 31.
        if (digits.size() != 8)
            return false;
        DWORD number = 0;
        for (char c : digits) {
            const int v = HexValue(c);
            if (v < 0)
                return false;
            number = number * 16 + static_cast<DWORD>(v);
        }
        value.type = REG_DWORD;
        value.number = number;
        return true;
    }
    value.type = REG_SZ;
    if (rest.rfind("expand:", 0) == 0) {
        value.type = REG_EXPAND_SZ;
        pos += 7;
    }
    // Text after the closing quote makes the whole line unreadable.
    return Unquote(line, pos, value.text) && pos == line.size();
}

} // namespace

// Lookups in the key map and in a key's values must fold the name with this first, or they miss
// entries written in another case.
std::wstring FoldName(const std::wstring& name) {
    std::wstring out(name);
    for (wchar_t& c : out)
        c = FoldCase(c);
    return out;
}

std::string FormatSettings(const SettingsData& data) {
    std::ostringstream out;
    out << "; Settings of the suite. Written by the programs; edit only while they are closed.\n";
    // The map order makes equal data give equal text. A key without values still gets its line and
    // so survives a reload.
    for (const auto& [folded, key] : data) {
        out << '\n' << '[' << EscapeKey(key.path) << "]\n";
        for (const auto& [name, value] : key.values) {
            out << (value.name.empty() ? std::string("@") : Quote(value.name)) << '=';
            if (value.type == REG_DWORD) {
                // "dword:" takes 6 characters, the digits 8 and the terminator 1, so 15 of the 16
                // are used.
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", value.number);
                out << digits;
            } else {
                if (value.type == REG_EXPAND_SZ)
                    out << "expand:";
                out << Quote(value.text);
            }
            out << '\n';
        }
    }
    return out.str();
}

SettingsData ParseSettings(const std::string& text) {
    SettingsData data;
    SettingsKey* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Files saved with CR LF line ends leave the CR on the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Cleared first, so that values after an unreadable key line are dropped and not filed
            // under the key before it.
            current = nullptr;
            std::wstring path;
            // A lone "[" fails the first test, so size() - 2 is not reached with a length of 1.
            if (line.back() != ']' || !UnescapeKey(line.substr(1, line.size() - 2), path))
                continue;
            // A key that appears twice is merged into one entry under its first spelling.
            // `current` stays valid because std::map does not move its elements on insertion.
            SettingsKey& key = data[FoldName(path)];
            if (key.path.empty())
                key.path = path;
            current = &key;
            continue;
        }
        SettingsValue value;
        if (!current || !ParseValue(line, value))
            continue;
        // When a name repeats within a key, the last line wins.
        current->values[FoldName(value.name)] = value;
    }
    return data;
}

} // namespace plat::detail
