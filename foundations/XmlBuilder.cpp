// Building and changing documents: adding, linking, cutting elements, texts and attributes.
#include "foundations/XmlArena.h"
#include "foundations/XmlDocument.h"
#include "foundations/XmlInternal.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

using namespace xml_detail;

namespace {

// The head of the name group of `name` under parent (the first element of that name), and the
// head before it in the sibling chain.
XmlNode* FindGroup(XmlNode* parent, const char* name, XmlNode** previous) {
    XmlNode* before = nullptr;
    XmlNode* head = parent->child;
    while (head && !SameName(head->name, name)) {
        before = head;
        head = head->sibling;
    }
    if (previous)
        *previous = before;
    return head;
}

// Relinks the sibling chain of parent from its document order: one entry per name, in order of
// first occurrence.
void RebuildGroups(XmlNode* parent) {
    std::vector<XmlNode*> heads;
    for (XmlNode* c = parent->child; c; c = c->ordered) {
        c->sibling = nullptr;
        bool seen = false;
        for (XmlNode* h : heads)
            if (SameName(h->name, c->name)) {
                seen = true;
                break;
            }
        if (!seen)
            heads.push_back(c);
    }
    for (size_t i = 0; i + 1 < heads.size(); ++i)
        heads[i]->sibling = heads[i + 1];
}

} // namespace

XmlNode* XmlAddChild(XmlNode* parent, const char* name, uint32_t offset) {
    if (!parent)
        return nullptr;
    XmlNode* node = NewNode(nullptr);
    if (!node)
        return nullptr;
    node->name = const_cast<char*>(name);
    node->attributes = g_emptyList;
    node->text = g_emptyText;
    return XmlInsert(node, parent, offset);
}

XmlNode* XmlInsert(XmlNode* node, XmlNode* parent, uint32_t offset) {
    if (!node)
        return nullptr;
    Touch(node);
    node->next = node->sibling = node->ordered = nullptr;
    node->offset = offset;
    node->parent = parent;
    if (!parent)
        return node;
    Touch(parent);
    if (!parent->child) {
        parent->child = node;
        return node;
    }

    XmlNode* groupBefore = nullptr;
    XmlNode* head = FindGroup(parent, node->name, &groupBefore);

    // Document order: after every child whose offset is not greater than ours.
    bool first = offset < parent->child->offset;
    if (first) {
        node->ordered = parent->child;
    } else {
        XmlNode* c = parent->child;
        while (c->ordered && c->ordered->offset <= offset)
            c = c->ordered;
        node->ordered = c->ordered;
        c->ordered = node;
    }

    if (head && head->offset <= offset) {
        // Same-name chain: after the last element of the name that does not come after us.
        XmlNode* c = head;
        while (c->next && c->next->offset <= offset)
            c = c->next;
        node->next = c->next;
        c->next = node;
        return node; // not first: the head does not come after us
    }

    // We lead our name now: the old head, if any, leaves the sibling chain and follows us.
    XmlNode* groups = parent->child;
    if (head) {
        if (groupBefore)
            groupBefore->sibling = head->sibling;
        else
            groups = head->sibling;
        head->sibling = nullptr;
        node->next = head;
    }
    // Enter the sibling chain after the groups whose first element does not come after us.
    XmlNode* before = nullptr;
    for (XmlNode* g = groups; g && g->offset <= offset; g = g->sibling)
        before = g;
    if (before) {
        node->sibling = before->sibling;
        before->sibling = node;
    } else {
        node->sibling = groups;
    }
    if (first)
        parent->child = node;
    return node;
}

XmlNode* XmlSetText(XmlNode* node, const char* text) {
    if (!node)
        return nullptr;
    Touch(node);
    if ((node->flags & XML_TEXT_OWNED) && node->text != text && node->text != g_emptyText)
        ReleaseString(ArenaOf(node), node->text);
    node->flags &= ~XML_TEXT_OWNED;
    node->text = text ? const_cast<char*>(text) : g_emptyText;
    return node;
}

XmlNode* XmlSetFlag(XmlNode* node, int16_t flags) {
    if (!node)
        return nullptr;
    Touch(node);
    node->flags |= flags;
    return node;
}

XmlNode* XmlSetAttr(XmlNode* node, const char* name, const char* value) {
    if (!node)
        return nullptr;
    Touch(node);
    const bool handOver = node->flags & XML_DUP_ATTR;
    node->flags &= ~XML_DUP_ATTR;
    if (!name) {
        if (handOver)
            std::free(const_cast<char*>(value));
        return node;
    }

    const XmlArena* arena = ArenaOf(node);
    char** list = node->attributes;
    size_t count = AttributeCount(list);
    size_t index = 0;
    while (index < count && std::strcmp(list[2 * index], name) != 0)
        ++index;

    if (index == count) {
        if (!value) {
            // Nothing to remove; strings handed over are not kept.
            if (handOver)
                std::free(const_cast<char*>(name));
            return node;
        }
        // Append a new attribute.
        // A list or flags string that a parse carved from the document's arena is copied out, not
        // reallocated.
        char* flags = list == g_emptyList ? nullptr : list[2 * count + 1];
        const size_t size = sizeof(char*) * (2 * count + 4);
        char** grown;
        if (list == g_emptyList) {
            grown = static_cast<char**>(std::malloc(size));
        } else if (!HeapOwned(arena, list)) {
            grown = static_cast<char**>(std::malloc(size));
            if (grown)
                std::memcpy(grown, list, sizeof(char*) * (2 * count + 2));
        } else {
            grown = static_cast<char**>(std::realloc(list, size));
        }
        if (!grown)
            return node;
        list = node->attributes = grown;
        char* grownFlags;
        if (flags && !HeapOwned(arena, flags)) {
            grownFlags = static_cast<char*>(std::malloc(count + 2));
            if (grownFlags)
                std::memcpy(grownFlags, flags, count);
        } else {
            grownFlags = static_cast<char*>(std::realloc(flags, count + 2));
        }
        if (!grownFlags) {
            // Keep the list consistent without the new attribute.
            list[2 * count] = nullptr;
            list[2 * count + 1] = flags;
            if (handOver) {
                std::free(const_cast<char*>(name));
                std::free(const_cast<char*>(value));
            }
            return node;
        }
        grownFlags[count] = static_cast<char>(handOver ? XML_NAME_OWNED : ' ');
        grownFlags[count + 1] = '\0';
        list[2 * count] = const_cast<char*>(name);
        list[2 * count + 1] = nullptr; // set below
        list[2 * count + 2] = nullptr;
        list[2 * count + 3] = grownFlags;
        ++count;
    } else if (handOver && list[2 * index] != name) {
        std::free(const_cast<char*>(name)); // a duplicate of the name we have
    }

    char* flags = list[2 * count + 1];
    if (value) {
        char* old = list[2 * index + 1];
        if (old && old != value && (flags[index] & XML_TEXT_OWNED))
            ReleaseString(arena, old);
        list[2 * index + 1] = const_cast<char*>(value);
        if (handOver)
            flags[index] |= XML_TEXT_OWNED;
        else
            flags[index] &= ~XML_TEXT_OWNED;
        return node;
    }

    // Remove: free what is owned, close the gap in the list and in the flags string.
    if (flags[index] & XML_NAME_OWNED)
        ReleaseString(arena, list[2 * index]);
    if (flags[index] & XML_TEXT_OWNED)
        ReleaseString(arena, list[2 * index + 1]);
    std::memmove(list + 2 * index, list + 2 * index + 2,
                 sizeof(char*) * (2 * (count - index - 1) + 2));
    std::memmove(flags + index, flags + index + 1, count - index);
    return node;
}

XmlNode* XmlCut(XmlNode* node) {
    if (!node)
        return nullptr;
    Touch(node);
    XmlNode* parent = node->parent;
    if (parent && parent->child) {
        XmlNode* head = FindGroup(parent, node->name, nullptr);
        bool wasHead = head == node;

        // Document order.
        if (parent->child == node) {
            parent->child = node->ordered;
        } else {
            XmlNode* c = parent->child;
            while (c && c->ordered != node)
                c = c->ordered;
            if (c)
                c->ordered = node->ordered;
        }

        if (!wasHead) {
            // Same-name chain only.
            for (XmlNode* c = head; c; c = c->next)
                if (c->next == node) {
                    c->next = node->next;
                    break;
                }
        } else if (node->next) {
            // The next element of our name leads the group now; its place among the groups
            // follows document order.
            RebuildGroups(parent);
        } else {
            // Unlink the group head from the sibling chain. When we were first, parent->child is
            // already our successor there and we are not found.
            for (XmlNode* g = parent->child; g; g = g->sibling)
                if (g->sibling == node) {
                    g->sibling = node->sibling;
                    break;
                }
        }
    }
    node->next = node->sibling = node->ordered = nullptr;
    return node;
}
