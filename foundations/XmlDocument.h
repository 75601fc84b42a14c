// The suite's own XML reader and writer: free functions over plain records.
//
// A document is parsed in place from one writable buffer into a tree of XmlNode records; names,
// attribute values and texts point into that buffer wherever decoding did not make them longer.
// Built documents take the strings they are given without copying them; a string belongs to the
// document only when it is flagged as owned (XML_NAME_OWNED, XML_TEXT_OWNED, or XML_DUP_ATTR
// before XmlSetAttr), and owned strings are released with free(). A parsed document keeps its
// element records, attribute lists and joined texts in a few blocks of its own; strings handed
// to it go through XmlSetText, XmlSetFlag and XmlSetAttr, which is how it knows what to free.
//
// The reader serves server replies and language files, so it treats its input as hostile: it
// never reads past the buffer, entity expansion is bounded per document, and writing and freeing
// walk the tree without recursion, so any nesting depth is safe.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Node flags.
constexpr int16_t XML_NAME_OWNED = 0x80; // the name was allocated for this node
constexpr int16_t XML_TEXT_OWNED = 0x40; // the text was allocated for this node
constexpr int16_t XML_DUP_ATTR = 0x20;   // the next XmlSetAttr hands over its name and value

// Size of a document's error text, its NUL included.
constexpr int XML_ERROR_SIZE = 128;

// One element.
struct XmlNode {
    char* name;        // tag name; NULL only in a document root before its first start tag
    char** attributes; // name, value, ..., NULL, flags string (one char per attribute)
    char* text;        // the element's own character data joined; never NULL
    uint32_t offset;   // length of the parent's text when this element was opened
    XmlNode* next;     // next element of the same name under the same parent
    XmlNode* sibling;  // first element of the next name group under the same parent
    XmlNode* ordered;  // next element under the same parent in document order
    XmlNode* child;    // first child in document order
    XmlNode* parent;   // NULL for a document root
    int16_t flags;     // XML_NAME_OWNED | XML_TEXT_OWNED | XML_DUP_ATTR
};

// The document; its root element comes first, so a document pointer is a root node pointer.
struct XmlDocument {
    XmlNode root;
    XmlNode* current;          // element receiving content while parsing; NULL once the root closed
    char* input;               // the buffer handed to the parser
    int32_t inputLength;       // -1: the document owns input and frees it; 0 otherwise
    char* converted;           // UTF-8 copy of UTF-16 input, owned; NULL otherwise
    char* start;               // work buffer (input or converted copy)
    char* end;                 // one past the work buffer
    char** entities;           // "name;", replacement, ..., NULL
    char*** attributeDefaults; // per element: name, (attribute, default, type)..., NULL
    char*** processingInstr;   // per target: target, texts..., NULL, markers ('<' / '>')
    int16_t standalone;        // 1 when the declaration says standalone="yes"
    char error[XML_ERROR_SIZE]; // "[error near line %d]: %s", or empty
};

// Reading.

// Parses `length` bytes of `buffer` in place. The buffer is modified and must outlive the
// document, which does not free it. Never NULL except when out of memory; after a parse error
// the document holds what was built so far and XmlError() tells what went wrong.
XmlNode* XmlParseBuffer(char* buffer, uint32_t length);
// Reads the whole stream and parses it; the document owns the buffer. NULL only when out of
// memory. The stream stays open.
XmlNode* XmlParseFile(FILE* stream);

// First child element named `name`, or NULL.
XmlNode* XmlChild(XmlNode* node, const char* name);
// The element n steps along node's same-name chain (0: node itself), or NULL.
XmlNode* XmlIndex(XmlNode* node, int n);
// Walks (name, index) pairs: XmlChild by name, then XmlIndex by index. A negative index ends the
// path at that child; an empty or NULL name ends it at the current node.
XmlNode* XmlGetPath(XmlNode* node, ...);
XmlNode* XmlGetPathV(XmlNode* node, va_list args);
// Value of the first attribute of that name, else the <!ATTLIST default, else NULL.
const char* XmlAttr(XmlNode* node, const char* name);
// NULL-terminated list of the instruction texts of that target in node's document.
char** XmlProcInstr(XmlNode* node, const char* target);
// The error text of node's document; "" when none.
const char* XmlError(XmlNode* node);

// Building and changing. No string is copied.

XmlNode* XmlNewDocument(const char* name);
XmlNode* XmlAddChild(XmlNode* parent, const char* name, uint32_t offset);
XmlNode* XmlInsert(XmlNode* node, XmlNode* parent, uint32_t offset);
XmlNode* XmlSetText(XmlNode* node, const char* text);
XmlNode* XmlSetFlag(XmlNode* node, int16_t flags);
// Sets (value not NULL) or removes (value NULL) an attribute.
XmlNode* XmlSetAttr(XmlNode* node, const char* name, const char* value);
// Detaches node and its subtree from its parent's chains; the parent pointer is kept.
XmlNode* XmlCut(XmlNode* node);

// Writing and freeing.

// The node and its subtree as text, preceded by the XML declaration when withDeclaration is
// non-zero. The caller releases the result with free(). NULL only when out of memory.
char* XmlToText(XmlNode* node, int32_t withDeclaration);
// Frees node, its subtree and the elements after it in its parent's document order; for a
// document root also the document. Call it on a root or on a node detached with XmlCut.
void XmlFree(XmlNode* node);
