// Helpers for the XML document tests: parsing from a string, a compact dump of a tree and a check
// of the invariants that tie an element's chains together.
#pragma once

#include "foundations/XmlDocument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace xmltest {

// A document parsed from a private copy of the text; the copy lives as long as the document.
class Parsed {
public:
    explicit Parsed(std::string_view text) : buffer_(text.begin(), text.end()) {
        root_ = XmlParseBuffer(buffer_.empty() ? nullptr : buffer_.data(),
                               static_cast<uint32_t>(buffer_.size()));
    }
    ~Parsed() { XmlFree(root_); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    XmlNode* root() const { return root_; }
    XmlDocument* doc() const { return reinterpret_cast<XmlDocument*>(root_); }
    std::string error() const { return XmlError(root_); }
    const std::vector<char>& buffer() const { return buffer_; }

private:
    std::vector<char> buffer_;
    XmlNode* root_;
};

// The text XmlToText gives, freed.
inline std::string ToText(XmlNode* node, bool declaration = false) {
    char* text = XmlToText(node, declaration ? 1 : 0);
    std::string out = text ? text : "<null>";
    std::free(text);
    return out;
}

// name(attr=value,...)'text'[children...]; the text and brackets only when not empty.
inline std::string Dump(const XmlNode* node) {
    if (!node)
        return "<null>";
    std::string out = node->name ? node->name : "<noname>";
    if (node->attributes && node->attributes[0]) {
        out += "(";
        for (size_t i = 0; node->attributes[i]; i += 2) {
            if (i)
                out += ",";
            out += node->attributes[i];
            out += "=";
            out += node->attributes[i + 1];
        }
        out += ")";
    }
    if (node->text && *node->text)
        out += "'" + std::string(node->text) + "'";
    if (node->child) {
        out += "[";
        for (const XmlNode* c = node->child; c; c = c->ordered) {
            if (c != node->child)
                out += " ";
            out += Dump(c);
        }
        out += "]";
    }
    return out;
}

// Checks the chains of every element under node: document order by offset, one name group per
// name in order of first occurrence, same-name chains in document order, parent links. Returns
// the first broken rule, or "" when all hold.
inline std::string CheckChains(const XmlNode* node) {
    std::vector<const XmlNode*> pending{node};
    while (!pending.empty()) {
        const XmlNode* p = pending.back();
        pending.pop_back();
        std::vector<const XmlNode*> order;
        for (const XmlNode* c = p->child; c; c = c->ordered) {
            if (c->parent != p)
                return std::string("parent link of ") + c->name;
            if (!order.empty() && order.back()->offset > c->offset)
                return std::string("document order at ") + c->name;
            order.push_back(c);
            if (order.size() > 10000000)
                return "cycle in document order";
            pending.push_back(c);
        }
        // Expected groups and same-name chains from the document order.
        std::vector<const XmlNode*> heads;
        std::map<std::string, std::vector<const XmlNode*>> byName;
        for (const XmlNode* c : order) {
            auto& list = byName[c->name];
            if (list.empty())
                heads.push_back(c);
            list.push_back(c);
        }
        std::vector<const XmlNode*> groups;
        for (const XmlNode* g = p->child; g; g = g->sibling) {
            groups.push_back(g);
            if (groups.size() > order.size())
                return "cycle in name groups";
        }
        if (groups != heads)
            return std::string("name groups under ") + (p->name ? p->name : "<root>");
        for (const XmlNode* h : heads) {
            std::vector<const XmlNode*> chain;
            for (const XmlNode* c = h; c; c = c->next) {
                chain.push_back(c);
                if (chain.size() > order.size())
                    return "cycle in same-name chain";
            }
            if (chain != byName[h->name])
                return std::string("same-name chain of ") + h->name;
        }
        for (const XmlNode* c : order)
            if (c->sibling && std::find(heads.begin(), heads.end(), c) == heads.end())
                return std::string("sibling link on a non-head ") + c->name;
    }
    return "";
}

} // namespace xmltest
