// The internal DTD subset (entities and attribute defaults) and processing instructions, and the
// document tables they end up in.
#include "foundations/XmlParser.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace xml_detail {

namespace {

// Reads the declarations between the brackets of a DOCTYPE and gathers processing instructions,
// writing NUL or ';' over delimiters so that names and values can stay in the work buffer.
// internalSubset walks the declarations and hands each kind to its handler, which returns the
// position after it, or null to stop. The results collect in parser members, where startTag looks
// up attribute types while the content is read. finish then turns the collections into the
// document's NULL-terminated tables, so it runs after the last markup.
bool StartsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Type codes are one-character strings because they fill the third slot of each triple in the
// document's table. decode gets the first character, while attlistDeclaration compares the
// pointers, so a type has to be one of these two arrays and not an equal copy.
const char kTypeCData[] = " ";
const char kTypeOther[] = "*";

// An XML name: a letter, '_', ':' or a non-ASCII byte, then also digits, '.' and '-'.
bool IsXmlName(const char* name) {
    auto start = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               c >= 0x80;
    };
    if (!start(static_cast<unsigned char>(*name)))
        return false;
    for (const char* p = name + 1; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!start(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-')
            return false;
    }
    return true;
}

} // namespace

// Expects NUL-terminated text, which doctype provides by overwriting the ']'. A handler that
// returns null without setting failed_, as for a declaration cut off by the end, just ends the
// walk and the result is still true.
bool XmlParser::internalSubset(char* s) {
    while (s && !failed_) {
        s += std::strcspn(s, "<%");
        if (!*s)
            break;
        if (*s == '%') {
            // A parameter entity reference between declarations: an outside document might be
            // needed from here on, so a document that is not standalone ends its subset quietly.
            if (!doc_->standalone)
                break;
            ++s;
            continue;
        }
        if (StartsWith(s, "<!ENTITY")) {
            s = entityDeclaration(s + 8);
        } else if (StartsWith(s, "<!ATTLIST")) {
            s = attlistDeclaration(s + 9);
        } else if (StartsWith(s, "<!--")) {
            // Skipped up to its own end mark, so that a '>' or a declaration inside the comment is
            // not taken for markup.
            char* close = std::strstr(s + 4, "-->");
            s = close ? close + 3 : nullptr;
        } else if (StartsWith(s, "<?")) {
            char* close = std::strstr(s + 2, "?>");
            if (close) {
                *close = '\0';
                recordInstruction(s + 2);
                s = close + 2;
            } else {
                s = nullptr;
            }
        } else {
            // Other declarations, such as <!ELEMENT, leave nothing to keep and are skipped to the
            // next '>'.
            char* close = std::strchr(s + 1, '>');
            s = close ? close + 1 : nullptr;
        }
    }
    return !failed_;
}

// Returns the position after the declaration's '>', or null when the subset ends first or the
// parse has failed. emplace leaves an existing key alone, so the first declaration of a name is
// the one that lookups find.
char* XmlParser::entityDeclaration(char* s) {
    s += std::strspn(s, kSpaces);
    bool parameter = false;
    if (*s == '%') {
        parameter = true;
        ++s;
        s += std::strspn(s, kSpaces);
    }
    char* name = s;
    s += std::strcspn(s, kSpaces);
    if (!*s || s == name)
        return nullptr; // runs into the end of the subset
    *s++ = ';';         // the stored name ends in ';'
    // The key leaves out the ';', while declared_ keeps the bare pointer. No NUL follows the ';',
    // so a reader of the entity list has to stop comparing there.
    std::string_view key(name, static_cast<size_t>(s - 1 - name));
    s += std::strspn(s, kSpaces);
    if (*s != '"' && *s != '\'') {
        // An external entity: nothing to keep.
        char* close = std::strchr(s, '>');
        return close ? close + 1 : nullptr;
    }
    char quote = *s;
    char* v = s + 1;
    char* close = std::strchr(v, quote);
    if (!close)
        return nullptr;
    *close = '\0';
    size_t length;
    bool owned;
    // owned tells whether the value is a heap block; each way out below has to free such a block
    // or store it.
    char* value = decode(v, kEntityValue, &length, &owned);
    if (failed_) {
        if (owned)
            std::free(value);
        return nullptr;
    }
    if (parameter) {
        // Parameter texts stay out of the document's list, so the parser holds the heap ones until
        // its destructor.
        if (owned)
            ownedParameterTexts_.push_back(value);
        parameter_.emplace(key, Entity{value, length});
    } else {
        // Checked before the entity is added, so that no loop gets stored. With a = "&b;" declared
        // and b = "&a;" being read, the search goes from b's value to a's text and meets b there.
        if (refersTo(value, key)) {
            if (owned)
                std::free(value);
            return fail(name, "circular entity declaration &%.*s;",
                        static_cast<int>(std::min<size_t>(key.size(), 64)), name);
        }
        // refersTo also returns false when charge refuses more work; failed_ tells the two cases
        // apart.
        if (failed_) {
            if (owned)
                std::free(value);
            return nullptr;
        }
        declared_.push_back(name);
        declared_.push_back(value);
        general_.emplace(key, Entity{value, length});
    }
    s = close + 1;
    char* gt = std::strchr(s, '>');
    return gt ? gt + 1 : nullptr;
}

bool XmlParser::refersTo(const char* value, std::string_view name) {
    // Depth-first over the entities the value refers to, each visited once.
    std::vector<const char*> pending{value};
    std::unordered_set<std::string_view> visited;
    while (!pending.empty()) {
        const char* text = pending.back();
        pending.pop_back();
        size_t length = std::strlen(text);
        if (!charge(length, name, nullptr))
            return false;
        for (const char* p = std::strchr(text, '&'); p; p = std::strchr(p + 1, '&')) {
            const char* q = p + 1;
            // Only a run closed by ';' is a reference: in "a & b;" the scan stops at the blank and
            // the '&' is passed over.
            q += std::strcspn(q, ";&%<>\"' \t\r\n");
            if (*q != ';')
                continue;
            std::string_view ref(p + 1, static_cast<size_t>(q - p - 1));
            if (ref == name)
                return true;
            // An undeclared name is skipped here. If it is declared later, its own check follows
            // the path back.
            const Entity* entity = findEntity(ref, false);
            if (entity && visited.insert(ref).second)
                pending.push_back(entity->text);
        }
    }
    return false;
}

// Reads an element name, then any number of attribute definitions, each made of name, type and
// default. Names and defaults are NUL-terminated in place because recordAttlist keeps the
// pointers.
char* XmlParser::attlistDeclaration(char* s) {
    s += std::strspn(s, kSpaces);
    if (!*s)
        return fail(s, "unclosed <!ATTLIST");
    char* element = s;
    s += std::strcspn(s, " \t\r\n\v\f>");
    if (*s == '>')
        return s + 1; // no attributes
    if (*s)
        *s++ = '\0';
    s += std::strspn(s, kSpaces);
    if (!*s)
        return fail(s, "unclosed <!ATTLIST");
    if (*s == '>')
        return s + 1; // no attributes
    for (;;) {
        s += std::strspn(s, kSpaces);
        if (*s == '>')
            return s + 1;
        if (!*s)
            return nullptr; // the subset ends inside the declaration
        char* attribute = s;
        s += std::strcspn(s, " \t\r\n\v\f>");
        if (!*s || *s == '>')
            return fail(attribute, "malformed <!ATTLIST");
        *s++ = '\0';
        // A declaration that does not name an attribute never yields one.
        if (!IsXmlName(attribute))
            return fail(attribute, "malformed <!ATTLIST");
        s += std::strspn(s, kSpaces);

        const char* type = kTypeOther;
        if (*s == '(') {
            char* close = std::strchr(s, ')');
            if (!close)
                return fail(s, "malformed <!ATTLIST");
            s = close + 1;
        } else {
            char* word = s;
            s += std::strcspn(s, " \t\r\n\v\f>");
            size_t length = static_cast<size_t>(s - word);
            if (length == 5 && std::strncmp(word, "CDATA", 5) == 0)
                type = kTypeCData;
            // The list of names after NOTATION has to be skipped here, or its '(' would be taken
            // for a malformed default.
            if (length == 8 && std::strncmp(word, "NOTATION", 8) == 0) {
                s += std::strspn(s, kSpaces);
                if (*s == '(') {
                    char* close = std::strchr(s, ')');
                    if (!close)
                        return fail(s, "malformed <!ATTLIST");
                    s = close + 1;
                }
            }
        }
        s += std::strspn(s, kSpaces);
        if (StartsWith(s, "#FIXED")) {
            s += 6;
            s += std::strspn(s, kSpaces);
        }
        if (*s == '#') {
            // #REQUIRED or #IMPLIED: no default. Other than CDATA values are still normalised.
            s += std::strcspn(s, " \t\r\n\v\f>");
            // CDATA is what startTag assumes when it finds no triple, so a CDATA attribute without
            // a default needs no entry.
            if (type == kTypeOther)
                recordAttlist(element, attribute, nullptr, type);
            continue;
        }
        if (*s != '"' && *s != '\'')
            return fail(s, "malformed <!ATTLIST");
        char quote = *s;
        char* v = s + 1;
        char* close = std::strchr(v, quote);
        if (!close)
            return fail(s, "malformed <!ATTLIST");
        *close = '\0';
        size_t length;
        bool owned;
        char* value = decode(v, type[0], &length, &owned);
        if (failed_) {
            if (owned)
                std::free(value);
            return nullptr;
        }
        recordAttlist(element, attribute, value, type);
        s = close + 1;
    }
}

// Appends an (attribute, default, type) triple to the element's entry; a null value means no
// default. startTag takes the type from the first triple with a matching name, so a repeated
// declaration does not change it.
void XmlParser::recordAttlist(char* element, char* attribute, char* value, const char* type) {
    auto it = attlistIndex_.find(element);
    size_t index;
    if (it == attlistIndex_.end()) {
        index = attlists_.size();
        attlists_.push_back({element, {}});
        // startTag scans values with valueStop_ and cares about blanks once attlists_ is
        // non-empty, so the switch comes with the first entry.
        valueStop_ = kClassValueStop;
        attlistIndex_.emplace(element, index);
    } else {
        index = it->second;
    }
    auto& triples = attlists_[index].triples;
    triples.push_back(attribute);
    triples.push_back(value);
    triples.push_back(const_cast<char*>(type));
}

// The result points into attlists_ and goes stale when recordAttlist adds another element.
const XmlParser::AttlistEntry* XmlParser::attlistFor(const char* element) const {
    if (attlists_.empty())
        return nullptr;
    auto it = attlistIndex_.find(element);
    return it == attlistIndex_.end() ? nullptr : &attlists_[it->second];
}

// Groups instructions by target, in order of first appearance. The first blank is overwritten to
// split the content: "sort by name" gives the target "sort" and the text "by name". A lone target
// gets the empty string at its end.
void XmlParser::recordInstruction(char* content) {
    char* target = content;
    char* t = content + std::strcspn(content, kSpaces);
    char* text = t;
    if (*t) {
        *t = '\0';
        text = t + 1;
        text += std::strspn(text, kSpaces);
    }
    if (std::strcmp(target, "xml") == 0) {
        // The XML declaration is not kept; it only tells whether the document stands alone.
        if (const char* p = std::strstr(text, "standalone")) {
            p += 10;
            p += std::strspn(p, " \t\r\n\v\f='\"");
            if (std::strncmp(p, "yes", 3) == 0)
                doc_->standalone = 1;
        }
        return;
    }
    // '<' marks an instruction seen before the root's start tag, '>' a later one. Marker i belongs
    // to text i.
    char marker = doc_->root.name ? '>' : '<';
    auto it = instructionIndex_.find(target);
    size_t index;
    if (it == instructionIndex_.end()) {
        index = instructions_.size();
        instructions_.push_back({target, {}, {}});
        instructionIndex_.emplace(target, index);
    } else {
        index = it->second;
    }
    instructions_[index].texts.push_back(text);
    instructions_[index].markers.push_back(marker);
}

// Runs after failed parses too, because the collected heap values need an owner. Where a table
// cannot be allocated, they are freed and the document keeps the pointer it had.
void XmlParser::finish() {
    // Elements left open keep the text they have so far; the innermost first, since its pieces
    // are the last ones collected.
    for (size_t i = depth_; i-- > 0;)
        if (frames_[i].joining)
            storeJoinedText(frames_[i]);

    // General entities: appended to the predefined pairs.
    if (!declared_.empty()) {
        // The five predefined pairs take 10 pointers; two declared entities add 4, and the closing
        // NULL makes 15.
        size_t base = 2 * kPredefinedEntities;
        auto* list =
            static_cast<char**>(arena_->allocate(sizeof(char*) * (base + declared_.size() + 1)));
        if (list) {
            std::copy(doc_->entities, doc_->entities + base, list);
            std::copy(declared_.begin(), declared_.end(), list + base);
            list[base + declared_.size()] = nullptr;
            doc_->entities = list;
        } else {
            // Values sit at the odd places. Names point into the buffer, as do values that needed
            // no heap block, and those must not be freed.
            for (size_t i = 1; i < declared_.size(); i += 2)
                if (!InWorkBuffer(doc_, declared_[i]))
                    std::free(declared_[i]);
        }
        declared_.clear();
    }

    if (!attlists_.empty()) {
        // The zeroed spare slot leaves a NULL after the last stored entry, even if some entries
        // are skipped below.
        auto* table = static_cast<char***>(std::calloc(attlists_.size() + 1, sizeof(char**)));
        size_t stored = 0;
        for (auto& entry : attlists_) {
            auto* e =
                table ? static_cast<char**>(std::malloc(sizeof(char*) * (entry.triples.size() + 2)))
                      : nullptr;
            if (!e) {
                for (size_t i = 1; i < entry.triples.size(); i += 3)
                    if (entry.triples[i] && !InWorkBuffer(doc_, entry.triples[i]))
                        std::free(entry.triples[i]);
                continue;
            }
            // An entry is the element name, the triples and a NULL, so one attribute gives 1 + 3 +
            // 1 = 5 pointers.
            e[0] = entry.element;
            std::copy(entry.triples.begin(), entry.triples.end(), e + 1);
            e[entry.triples.size() + 1] = nullptr;
            table[stored++] = e;
        }
        if (table)
            doc_->attributeDefaults = table;
        attlists_.clear();
    }

    if (!instructions_.empty()) {
        auto* table = static_cast<char***>(std::calloc(instructions_.size() + 1, sizeof(char**)));
        size_t stored = 0;
        for (auto& entry : instructions_) {
            size_t count = entry.texts.size();
            auto* e =
                table ? static_cast<char**>(std::malloc(sizeof(char*) * (count + 3))) : nullptr;
            auto* markers = e ? static_cast<char*>(std::malloc(count + 1)) : nullptr;
            if (!markers) {
                std::free(e);
                continue;
            }
            // Copying count + 1 bytes takes the NUL along. The entry is target, texts, NULL and
            // markers, hence count + 3 pointers.
            std::memcpy(markers, entry.markers.c_str(), count + 1);
            e[0] = entry.target;
            std::copy(entry.texts.begin(), entry.texts.end(), e + 1);
            e[count + 1] = nullptr;
            e[count + 2] = markers;
            table[stored++] = e;
        }
        if (table)
            doc_->processingInstr = table;
        instructions_.clear();
    }
}

} // namespace xml_detail
