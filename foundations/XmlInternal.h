// Shared pieces of the XML reader and writer; not part of the public interface.
#pragma once

#include "foundations/XmlDocument.h"

#include <cstddef>
#include <cstring>

namespace xml_detail {

// The shared empty list (one NULL) used by every node without attributes, by the tables of a
// document that has none, and as the answer of XmlProcInstr when there is nothing. Never freed.
extern char* g_emptyList[1];
extern char** g_emptyTable[1];
// The empty text of a node that has none. Never freed.
extern char g_emptyText[1];

// Number of predefined entity pairs at the head of every document's entity list.
constexpr int kPredefinedEntities = 5;

inline XmlDocument* DocumentOf(XmlNode* node) {
    if (!node)
        return nullptr;
    while (node->parent)
        node = node->parent;
    return reinterpret_cast<XmlDocument*>(node);
}

inline bool SameName(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Number of attributes in a list (pairs before the NULL).
inline size_t AttributeCount(char** attributes) {
    size_t n = 0;
    while (attributes[2 * n])
        ++n;
    return n;
}

// True when p points into the document's work buffer, i.e. the string is not owned.
inline bool InWorkBuffer(const XmlDocument* doc, const char* p) {
    return doc->start && p >= doc->start && p < doc->end;
}

class XmlArena;

// Frees an attribute list of an element carved from arena (NULL: a malloc'd element) with the
// strings its flags mark as owned; the shared empty list is left alone.
void FreeAttributes(char** attributes, const XmlArena* arena);

// A new document record, carved from arena or malloc'd when arena is NULL.
XmlDocument* NewDocument(const char* name, XmlArena* arena);

// The <!ATTLIST entry for an element name, or NULL.
char** AttlistEntry(XmlDocument* doc, const char* element);

} // namespace xml_detail
