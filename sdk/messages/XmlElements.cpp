/*
 * Adds and reads child elements that hold a single value, converting between C values and element
 * text. The adders funnel into AddText, which gives the new child its own heap copies of name and
 * text. The getters funnel into ChildText, which treats a missing child and an empty one alike, so
 * in both cases the caller's output stays as it was. The token, user code and error code helpers
 * just fix the element name.
 */
#include "sdk/messages/XmlElements.h"

#include "sdk/messages/TextCopy.h"

#include <platform/numbers.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* Copy(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// The child's text when the child exists and has one.
const char* ChildText(XmlNode* node, const char* name) {
    XmlNode* child = node && name ? XmlChild(node, name) : nullptr;
    return child && child->text && child->text[0] ? child->text : nullptr;
}

// Both copies are made before the child, so a failed allocation leaves the tree unchanged.
XmlNode* AddText(XmlNode* node, const char* name, const char* text) {
    if (!node || !name || !text)
        return nullptr;
    char* ownedName = Copy(name);
    char* ownedText = Copy(text);
    XmlNode* child = ownedName && ownedText ? XmlAddChild(node, ownedName, 0) : nullptr;
    if (!child) {
        // No child exists to own the copies, so they are released here; free accepts the null
        // pointer of a copy that failed.
        std::free(ownedName);
        std::free(ownedText);
        return nullptr;
    }
    // The two flags hand the copies over to the node; after this point nothing here may free them.
    XmlSetFlag(child, XML_NAME_OWNED);
    XmlSetText(child, ownedText);
    XmlSetFlag(child, XML_TEXT_OWNED);
    return child;
}

XmlNode* AddNumber(XmlNode* node, const char* name, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room, and one byte is held back for the NUL.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits - 1, value);
    *result.ptr = '\0';
    return AddText(node, name, digits);
}

} // namespace

XmlNode* XmlAddShort(XmlNode* node, const char* name, uint16_t value) {
    return AddNumber(node, name, value);
}

// The adder writes the 16 bits as unsigned and this reads them as signed: 65535 goes out as
// "65535" and comes back as -1.
void XmlGetShort(XmlNode* node, const char* name, short* out) {
    if (const char* text = ChildText(node, name); text && out)
        *out = static_cast<short>(plat::AtoI(text));
}

XmlNode* XmlAddLong(XmlNode* node, const char* name, int value) {
    return AddNumber(node, name, value);
}

// A result of 0 can mean a stored 0 or a missing element. A caller that must tell them apart can
// preset out, which is written just when there is text.
int XmlGetLong(XmlNode* node, const char* name, int* out) {
    const char* text = ChildText(node, name);
    if (!text)
        return 0;
    const int value = plat::AtoI(text);
    if (out)
        *out = value;
    return value;
}

void XmlAddInt(XmlNode* node, const char* name, int value) {
    AddNumber(node, name, value);
}

void XmlGetInt(XmlNode* node, const char* name, int* out) {
    if (const char* text = ChildText(node, name); text && out)
        *out = plat::AtoI(text);
}

XmlNode* XmlAddDouble(XmlNode* node, const char* name, double value) {
    return AddText(node, name, plat::FormatDouble(value, 6).c_str());
}

void XmlGetDouble(XmlNode* node, const char* name, double* out) {
    if (const char* text = ChildText(node, name); text && out)
        *out = plat::AtoF(text);
}

// A null text still produces an element, with empty text. XmlGetString leaves its buffer untouched
// for such an element.
XmlNode* XmlAddString(XmlNode* node, const char* name, const char* text) {
    return AddText(node, name, text ? text : "");
}

void XmlGetString(XmlNode* node, const char* name, char* out, size_t size) {
    if (const char* text = ChildText(node, name); text && out)
        codec::CopyText(out, size, text);
}

XmlNode* XmlAddToken(XmlNode* node, const char* text) {
    return XmlAddString(node, "Token", text);
}

void XmlGetToken(XmlNode* node, char* out, size_t size) {
    XmlGetString(node, "Token", out, size);
}

XmlNode* XmlAddUserCode(XmlNode* node, const char* text) {
    return XmlAddString(node, "UserCode", text);
}

void XmlGetUserCode(XmlNode* node, char* out, size_t size) {
    XmlGetString(node, "UserCode", out, size);
}

XmlNode* XmlAddErrorCode(XmlNode* node, int value) {
    return XmlAddLong(node, "ErrorCode", value);
}

int XmlGetErrorCode(XmlNode* node, int* out) {
    return XmlGetLong(node, "ErrorCode", out);
}
