// Documents: creation, look-ups and freeing.
#include "foundations/XmlDocument.h"
#include "foundations/XmlArena.h"
#include "foundations/XmlInternal.h"

#include <cstdlib>
#include <cstring>

namespace xml_detail {

// Builds an empty document record, walks the tree and its tables for look-ups, and takes both
// apart again. NewDocument points unset fields at the shared sentinels declared here, so a walk
// meets a terminator at once instead of needing a null test. The freeing code recognises the
// sentinels by address and must not hand them to an allocator. XmlFree drives the teardown:
// strings and attributes of each node first, then the node, with the document's tables going
// alongside the root.
char* g_emptyList[1] = {nullptr};
char** g_emptyTable[1] = {nullptr};
char g_emptyText[1] = {'\0'};

namespace {

// Every document starts with its own copy of these pairs, in this order.
const char* const kPredefined[2 * kPredefinedEntities] = {
    "lt;", "&#60;", "gt;", "&#62;", "quot;", "&#34;", "apos;", "&#39;", "amp;", "&#38;",
};

void FreeNodeStrings(XmlNode* node, const XmlArena* arena) {
    if (node->flags & XML_NAME_OWNED)
        ReleaseString(arena, node->name);
    if ((node->flags & XML_TEXT_OWNED) && node->text != g_emptyText)
        ReleaseString(arena, node->text);
    FreeAttributes(node->attributes, arena);
}

// Each freed table field is reset to NULL or its sentinel, so a second call finds nothing left to
// free.
void FreeDocumentTables(XmlDocument* doc, const XmlArena* arena) {
    if (doc->entities) {
        // Names point into the work buffer; replacement texts outside it were allocated.
        for (int i = 2 * kPredefinedEntities; doc->entities[i]; i += 2)
            if (!InWorkBuffer(doc, doc->entities[i + 1]))
                ReleaseString(arena, doc->entities[i + 1]);
        ReleaseString(arena, doc->entities);
        doc->entities = nullptr;
    }
    if (doc->attributeDefaults && doc->attributeDefaults != g_emptyTable) {
        for (char*** entry = doc->attributeDefaults; *entry; ++entry) {
            char** e = *entry;
            // Slot 0 holds the element name, then triples follow; the default in a triple's second
            // slot may be NULL.
            for (int i = 1; e[i]; i += 3)
                if (e[i + 1] && !InWorkBuffer(doc, e[i + 1]))
                    std::free(e[i + 1]);
            std::free(e);
        }
        std::free(doc->attributeDefaults);
        doc->attributeDefaults = g_emptyTable;
    }
    if (doc->processingInstr && doc->processingInstr != g_emptyTable) {
        for (char*** entry = doc->processingInstr; *entry; ++entry) {
            char** e = *entry;
            int i = 1;
            // The marker string sits just past the NULL that ends the texts. With two texts, e[1]
            // and e[2], the loop stops at i = 3 and the markers are e[4].
            while (e[i])
                ++i;
            std::free(e[i + 1]); // the marker string
            std::free(e);
        }
        std::free(doc->processingInstr);
        doc->processingInstr = g_emptyTable;
    }
    // The buffers go last, because the ownership tests above take the document whose start and end
    // are cleared here.
    if (doc->inputLength == -1)
        std::free(doc->input);
    std::free(doc->converted);
    doc->input = doc->converted = doc->start = doc->end = nullptr;
    doc->inputLength = 0;
}

} // namespace

void FreeAttributes(char** attributes, const XmlArena* arena) {
    if (!attributes || attributes == g_emptyList)
        return;
    size_t count = AttributeCount(attributes);
    // The flags string follows the terminating NULL: two attributes fill slots 0 to 3, NULL is
    // slot 4 and the flags are slot 5. It may be NULL, and then no name or value is released.
    char* flags = attributes[2 * count + 1];
    if (flags) {
        for (size_t i = 0; i < count; ++i) {
            char f = flags[i];
            if (f & XML_NAME_OWNED)
                ReleaseString(arena, attributes[2 * i]);
            if (f & XML_TEXT_OWNED)
                ReleaseString(arena, attributes[2 * i + 1]);
        }
    }
    ReleaseString(arena, flags);
    ReleaseString(arena, attributes);
}

// With a NULL arena the entity table comes from malloc. The name is stored as given, not copied,
// so it must outlive the document.
XmlDocument* NewDocument(const char* name, XmlArena* arena) {
    XmlDocument* doc = NewDocumentRecord(arena);
    if (!doc)
        return nullptr;
    constexpr size_t kSize = sizeof(char*) * (2 * kPredefinedEntities + 1);
    auto** entities = static_cast<char**>(arena ? arena->allocate(kSize) : std::malloc(kSize));
    if (!entities) {
        ReleaseNode(&doc->root);
        return nullptr;
    }
    // These point at string literals, which is why FreeDocumentTables starts its entity loop after
    // them.
    for (int i = 0; i < 2 * kPredefinedEntities; ++i)
        entities[i] = const_cast<char*>(kPredefined[i]);
    entities[2 * kPredefinedEntities] = nullptr;

    doc->root.name = const_cast<char*>(name);
    doc->root.attributes = g_emptyList;
    doc->root.text = g_emptyText;
    doc->current = &doc->root;
    doc->entities = entities;
    doc->attributeDefaults = g_emptyTable;
    doc->processingInstr = g_emptyTable;
    doc->error[0] = '\0';
    return doc;
}

char** AttlistEntry(XmlDocument* doc, const char* element) {
    if (!doc || !element || !doc->attributeDefaults)
        return nullptr;
    for (char*** entry = doc->attributeDefaults; *entry; ++entry)
        if (std::strcmp((*entry)[0], element) == 0)
            return *entry;
    return nullptr;
}

} // namespace xml_detail

using namespace xml_detail;

XmlNode* XmlNewDocument(const char* name) {
    XmlDocument* doc = NewDocument(name, nullptr);
    return doc ? &doc->root : nullptr;
}

XmlNode* XmlChild(XmlNode* node, const char* name) {
    if (!node)
        return nullptr;
    // The sibling link jumps from one name group to the next. For children a, b, a the search for
    // b takes one step, and the second a is reached only through next.
    XmlNode* group = node->child;
    while (group && !SameName(group->name, name))
        group = group->sibling;
    return group;
}

// A zero or negative n returns node itself.
XmlNode* XmlIndex(XmlNode* node, int n) {
    for (; node && n > 0; --n)
        node = node->next;
    return node;
}

// The index is read only after a non-empty name, so a lone NULL or "" can end the list. A failed
// step does not stop the loop: node stays NULL while the remaining pairs are consumed, so the
// terminator is required even then. For example, "a", 1, "b", -1 gives the first b in the second
// a.
XmlNode* XmlGetPathV(XmlNode* node, va_list args) {
    for (;;) {
        const char* name = va_arg(args, const char*);
        if (!name || !*name)
            return node;
        int index = va_arg(args, int);
        node = XmlChild(node, name);
        if (index < 0)
            return node;
        node = XmlIndex(node, index);
    }
}

XmlNode* XmlGetPath(XmlNode* node, ...) {
    va_list args;
    va_start(args, node);
    XmlNode* found = XmlGetPathV(node, args);
    va_end(args);
    return found;
}

const char* XmlAttr(XmlNode* node, const char* name) {
    if (!node || !name || !node->attributes)
        return nullptr;
    for (size_t i = 0; node->attributes[i]; i += 2)
        if (std::strcmp(node->attributes[i], name) == 0)
            return node->attributes[i + 1];
    // Defaults are consulted only when the element lacks the attribute; the result may still be
    // NULL if the declaration has no default value.
    char** entry = AttlistEntry(DocumentOf(node), node->name);
    if (!entry)
        return nullptr;
    for (size_t i = 1; entry[i]; i += 3)
        if (std::strcmp(entry[i], name) == 0)
            return entry[i + 1];
    return nullptr;
}

// The result skips the target name in slot 0 and points into the document's own table, so the
// caller must not free it.
char** XmlProcInstr(XmlNode* node, const char* target) {
    XmlDocument* doc = DocumentOf(node);
    if (!doc || !target || !doc->processingInstr)
        return g_emptyList;
    for (char*** entry = doc->processingInstr; *entry; ++entry)
        if (std::strcmp((*entry)[0], target) == 0)
            return *entry + 1;
    return g_emptyList;
}

const char* XmlError(XmlNode* node) {
    XmlDocument* doc = DocumentOf(node);
    return doc ? doc->error : "";
}

void XmlFree(XmlNode* node) {
    if (!node)
        return;
    // Post-order walk without recursion: descend by detaching each first child, free leaves, then
    // move on to the next element in document order or back up to the parent.
    if (!node->parent) {
        // A parsed document that nothing has changed holds nothing outside its arena.
        XmlArena* arena = ArenaOf(node);
        if (arena && arena->pristine()) {
            // The tables can still hold malloc blocks, so they are released before the arena is
            // dropped.
            FreeDocumentTables(reinterpret_cast<XmlDocument*>(node), arena);
            arena->discard();
            return;
        }
    }
    // XmlCut keeps the parent pointer, so the climb has to end below this node or it would free a
    // parent still in use.
    XmlNode* stop = node->parent;
    XmlNode* current = node;
    while (current) {
        if (current->child) {
            XmlNode* child = current->child;
            // Clearing the link makes the parent look like a leaf when the walk returns. For a
            // root with children a and b, the order of release is a, b, root.
            current->child = nullptr;
            current = child;
            continue;
        }
        // The next step is chosen before ReleaseNode, since current's links cannot be read
        // afterwards.
        XmlNode* following = current->ordered;
        if (!following && current->parent != stop)
            following = current->parent;
        const XmlArena* arena = ArenaOf(current);
        FreeNodeStrings(current, arena);
        if (!current->parent)
            FreeDocumentTables(reinterpret_cast<XmlDocument*>(current), arena);
        ReleaseNode(current);
        current = following;
    }
}
