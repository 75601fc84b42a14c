// Parsing a document in place: the markup loop, elements and their texts.
#include "foundations/XmlParser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace xml_detail {

namespace {

// Parses a document inside its own buffer: names, plain values and texts become pointers into it,
// ended by NULs written over the markup. run goes from one '<' to the next, hands each kind of
// markup to its method, which returns the position after it or null, and gives the text between to
// the innermost open element. Open elements form a stack in frames_, and they share the stacks
// groups_ and pieces_, so they must close innermost first. XmlParseBuffer sets up arena, document
// and parser, and returns the partial tree with an error text when parsing fails.
bool StartsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Up to this many distinct child names are compared one by one; beyond it findGroup uses a hash
// index.
constexpr size_t kLinearGroups = 8;

} // namespace

// length must be at least 1: the last byte is saved and replaced by NUL, so that the string
// functions stop at the end. A final '>' is lost that way, which is why the methods below test for
// it separately. The expansion budget grows with the input. groups_ is resized and not just
// reserved because it is written by index.
XmlParser::XmlParser(XmlDocument* doc, XmlArena* arena, char* start, size_t length)
    : doc_(doc), arena_(arena), start_(start), end_(start + length) {
    doc_->start = start_;
    doc_->end = end_;
    savedLast_ = end_[-1];
    end_[-1] = '\0';
    budget_ = kExpansionBase + kExpansionPerByte * length;
    frames_.reserve(16);
    groups_.resize(64);
    pieces_.reserve(64);
}

// Parameter entity texts belong to the parser and not to the document, so they are freed here, as
// are heap pieces that were not joined.
XmlParser::~XmlParser() {
    for (char* text : ownedParameterTexts_)
        std::free(text);
    for (const Piece& piece : pieces_)
        if (piece.owned)
            std::free(piece.text);
}

char* XmlParser::fail(const char* at, const char* format, ...) {
    if (failed_)
        return nullptr;
    failed_ = true;
    if (!at || at < start_ || at > end_)
        at = end_ - 1;
    int line = 1 + static_cast<int>(std::count(static_cast<const char*>(start_), at, '\n'));
    char message[XML_ERROR_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Formed in full, then cut to what the document keeps.
    char full[XML_ERROR_SIZE + 64];
    int n = std::snprintf(full, sizeof full, "[error near line %d]: %s", line, message);
    // n is the length the full text would have had, so it is capped before copying, with one byte
    // left for the NUL.
    size_t keep = std::min<size_t>(n < 0 ? 0 : size_t(n), XML_ERROR_SIZE - 1);
    std::memcpy(doc_->error, full, keep);
    doc_->error[keep] = '\0';
    return nullptr;
}

// Finds a closing sequence and sets after to the position behind it. If the '>' of "]]>" was the
// buffer's last byte, it is NUL now: keep is 2, the two bytes before the tail must be "]]", and
// after points at that NUL, where run stops. The length comparison rejects text with an earlier
// NUL.
char* XmlParser::findClose(char* from, const char* sequence, char** after) {
    if (char* hit = std::strstr(from, sequence)) {
        *after = hit + std::strlen(sequence);
        return hit;
    }
    // The last byte of the buffer stands in for a final '>'.
    if (savedLast_ != '>')
        return nullptr;
    size_t keep = std::strlen(sequence) - 1;
    char* tail = end_ - 1;
    if (static_cast<size_t>(tail - from) < keep || std::strlen(from) != size_t(tail - from))
        return nullptr;
    char* candidate = tail - keep;
    if (std::memcmp(candidate, sequence, keep) != 0)
        return nullptr;
    *after = tail;
    return candidate;
}

// Text before the first '<' is ignored, and finish runs once on each path out. The loop ends when
// a text scan meets the NUL; the document was complete if closeElement has by then set
// doc_->current to null.
void XmlParser::run() {
    char* lt = std::strchr(start_, '<');
    if (!lt) {
        fail(end_ - 1, "root tag missing");
        finish();
        return;
    }
    while (lt) {
        char* s = lt + 1;
        if (CharClass(*s) & kClassNameStart)
            s = startTag(s);
        else if (*s == '/')
            s = endTag(s + 1);
        else if (StartsWith(s, "!--"))
            s = comment(lt);
        else if (StartsWith(s, "![CDATA["))
            s = cdata(lt);
        else if (StartsWith(s, "!DOCTYPE"))
            s = doctype(lt);
        else if (*s == '?')
            s = processingInstruction(lt);
        else
            s = fail(lt, "unexpected <");
        if (!s || failed_) {
            finish();
            return;
        }
        // Character data up to the next markup belongs to the open element; it needs decoding
        // only when it holds a reference.
        char* next = s;
        bool references = false;
        for (;;) {
            next = ScanTo(next, kClassTextStop);
            if (*next != '&')
                break;
            references = true;
            ++next;
        }
        if (!*next)
            break;                // text running into the end is dropped
        // Text outside the root is dropped, since depth_ is 0 there. The NUL over the '<' ends the
        // text; the markup methods read from the byte after it and use lt just as a position.
        if (next > s && depth_) { // an element is open
            *next = '\0';
            const size_t length = static_cast<size_t>(next - s);
            Frame& f = frames_[depth_ - 1];
            if (!references && f.joining) {
                // Plain text after an element's first piece, such as the indentation between
                // children: kept as it is for the join.
                pieces_.emplace_back(s, length, false);
                f.textLength += length;
            } else if (!references && f.textLength == 0 && !(f.node->flags & XML_TEXT_OWNED)) {
                // A single text without references is not copied: the node points into the buffer.
                // An owned text, even an empty one, goes through appendText, which releases it
                // first.
                f.node->text = s;
                f.textLength = length;
            } else {
                appendText(s, length, references, kText);
                if (failed_) {
                    finish();
                    return;
                }
            }
        }
        lt = next;
    }
    if (doc_->current) {
        if (!doc_->root.name)
            fail(end_ - 1, "root tag missing");
        else
            fail(end_ - 1, "unclosed tag <%s>", doc_->current->name);
    }
    finish();
}

// Reads a tag up to its '>', opens the element and, for the empty form, closes it again. An
// attribute without a quoted value gets g_emptyText. Attributes with heap values are remembered by
// number in owned, and the error exits free these values: through discard while the list is being
// built, through FreeAttributes once the flags are in place.
char* XmlParser::startTag(char* s) {
    if (!doc_->current)
        return fail(s - 1, "markup outside of root element");
    char* name = s;
    s = ScanTo(s, kClassNameEnd);
    const size_t nameLength = static_cast<size_t>(s - name);

    // The attribute list (name, value, ..., NULL, flags) is written straight at the arena's
    // cursor: nothing else is carved from the arena until the tag ends.
    char** list = nullptr;
    size_t count = 0;                           // attributes written
    size_t room = 0;                            // pointers the list has room for
    std::vector<size_t>& owned = ownedScratch_; // attributes whose value decoding allocated
    owned.clear();
    auto discard = [&] {
        for (size_t i : owned)
            std::free(list[2 * i + 1]);
    };

    if (CharClass(*s) & kClassTagSpace) {
        // The first NUL written here ends the element name.
        do
            *s++ = '\0';
        while (CharClass(*s) & kClassTagSpace);
        const AttlistEntry* declared = nullptr;
        bool looked = false;
        while (!(CharClass(*s) & kClassNameEnd)) { // not NUL, '/' or '>' after the spaces
            char* attribute = s;
            s = ScanTo(s, kClassAttrNameEnd);
            char* value = g_emptyText;
            bool decodedAway = false;
            if (*s == '=' || (CharClass(*s) & kClassTagSpace)) {
                *s++ = '\0';
                while (*s == '=' || (CharClass(*s) & kClassTagSpace))
                    ++s;
                if (*s == '"' || *s == '\'') {
                    char quote = *s;
                    char* v = s + 1;
                    char* close = v;
                    uint16_t seen = 0;
                    for (;; ++close) {
                        // The scan stops at more than the quote. seen gathers the classes of the
                        // other characters met, so that a plain value is used as it stands,
                        // without decoding or a declaration lookup.
                        close = ScanTo(close, valueStop_);
                        const char c = *close;
                        if (c == quote)
                            break;
                        if (!c) {
                            discard();
                            return fail(v, "missing %c", quote);
                        }
                        seen |= CharClass(c);
                    }
                    *close = '\0';
                    s = close + 1;
                    value = v;
                    // Without references and whitespace a value reads the same under every type;
                    // spaces alone change only a value declared other than CDATA.
                    if ((seen & kClassAttrDecode) || ((seen & kClassSpace) && !attlists_.empty())) {
                        if (!looked) {
                            // Looked up at most once in a tag, and not at all when no value needs
                            // it.
                            declared = attlistFor(name);
                            looked = true;
                        }
                        char type = kAttrCData;
                        // The first triple for this attribute decides the type; without one the
                        // value is read as CDATA.
                        if (declared)
                            for (size_t i = 0; i < declared->triples.size(); i += 3)
                                if (std::strcmp(declared->triples[i], attribute) == 0) {
                                    type = declared->triples[i + 2][0];
                                    break;
                                }
                        size_t length;
                        value = decode(v, type, &length, &decodedAway);
                        if (failed_) {
                            if (decodedAway)
                                std::free(value);
                            discard();
                            return nullptr;
                        }
                    }
                }
            }
            // tail may move the list, so list is set anew each time. The first request is for 16
            // pointers. If the arena gives no more than that, the next comes at count 8, where 18
            // are needed and 36 are asked for.
            if (2 * count + 2 > room) {
                // Room for this pair, the NULL and the flags string's pointer.
                const size_t want = std::max<size_t>(4 * count + 4, 16);
                auto* moved = reinterpret_cast<char**>(
                    arena_->tail(sizeof(char*) * 2 * count, sizeof(char*) * want));
                if (!moved) {
                    if (decodedAway)
                        std::free(value);
                    discard();
                    return fail(s, "out of memory");
                }
                list = moved;
                room = arena_->room() / sizeof(char*);
            }
            list[2 * count] = attribute;
            list[2 * count + 1] = value;
            if (decodedAway) {
                owned.push_back(count);
                arena_->touch(); // a value that decoding moved to the heap
            }
            ++count;
            while (CharClass(*s) & kClassTagSpace)
                ++s;
        }
    }

    char** attributes = g_emptyList;
    if (count) {
        // The block holds the pairs, a NULL, the pointer to the flags, then one flag byte for each
        // attribute and a NUL. Two attributes take 6 pointers and 3 bytes. Flag i tells whether
        // value i is owned.
        const size_t pointers = 2 * count + 2;
        const size_t bytes = sizeof(char*) * pointers + count + 1;
        auto* moved = reinterpret_cast<char**>(arena_->tail(sizeof(char*) * 2 * count, bytes));
        if (!moved) {
            discard();
            return fail(s, "out of memory");
        }
        list = moved;
        arena_->allocate(bytes); // takes the list: the room is there

        attributes = list;
        char* flagText = reinterpret_cast<char*>(attributes + pointers);
        for (size_t i = 0; i < count; ++i)
            flagText[i] = ' ';
        flagText[count] = '\0';
        for (size_t i : owned)
            flagText[i] = char(' ' | XML_TEXT_OWNED);
        attributes[2 * count] = nullptr;
        attributes[2 * count + 1] = flagText;
    }

    const bool empty = *s == '/';
    // Writing over '/' or '>' also ends a name that runs straight into it, as in <a/> or <a>.
    if (empty) {
        *s++ = '\0';
        if (*s == '>')
            ++s;
        else if (!acceptedEnd(s)) {
            FreeAttributes(attributes, arena_);
            return fail(s, "missing >");
        }
    } else if (*s == '>') {
        *s++ = '\0';
    } else if (!acceptedEnd(s)) {
        FreeAttributes(attributes, arena_);
        return fail(s, "missing >");
    }
    // Opened after the list has been taken from the arena, because openElement carves a node from
    // the same arena.
    openElement(name, nameLength, attributes);
    if (empty && !failed_)
        closeElement();
    return failed_ ? nullptr : s;
}

// The fast path uses the open element's known name length: for an open item it expects '>' four
// bytes on and then compares the name. Blanks before the '>', a '>' that was the buffer's last
// byte and a wrong name take the general path, which ends the name in place before comparing.
char* XmlParser::endTag(char* s) {
    // The usual case: the open element's name, then '>'.
    if (depth_) {
        const Frame& f = frames_[depth_ - 1];
        const size_t n = f.nameLength;
        if (static_cast<size_t>(end_ - s) > n && s[n] == '>' &&
            SameBytes(f.node->name, s, n, end_)) {
            s[n] = '\0';
            closeElement();
            return s + n + 1;
        }
    }
    char* name = s;
    while (!(CharClass(*s) & kClassEndNameEnd))
        ++s;
    if (!*s && !acceptedEnd(s))
        return fail(s, "missing >");
    // c is NUL when the tag runs up to the buffer's last byte; s then stays there, so that run
    // meets the end.
    char c = *s;
    if (c)
        *s++ = '\0';
    if (c && c != '>') {
        // Whitespace after the name: the tag ends at the next '>'.
        while (CharClass(*s) & kClassTagSpace)
            ++s;
        if (*s == '>') {
            ++s;
        } else if (!acceptedEnd(s)) {
            char* gt = std::strchr(s, '>');
            if (gt)
                s = gt + 1;
            else if (acceptedEnd(s + std::strlen(s)))
                s += std::strlen(s);
            else
                return fail(s, "missing >");
        }
    }
    // Checked before closeElement, which needs an open frame. current is null once the root has
    // closed, and its name is null before the root has opened.
    XmlNode* current = doc_->current;
    if (!current || !current->name || !SameText(current->name, name))
        return fail(name, "unexpected closing tag </%s>", name);
    closeElement();
    return s;
}

// XML forbids "--" inside a comment, so the first one found has to be its end, and <!-- a -- b -->
// is an error. The second test covers a '>' that was the buffer's last byte.
char* XmlParser::comment(char* lt) {
    char* dashes = std::strstr(lt + 4, "--");
    if (!dashes)
        return fail(lt, "unclosed <!--");
    if (dashes[2] == '>')
        return dashes + 3;
    if (acceptedEnd(dashes + 2))
        return dashes + 2;
    return fail(lt, "unclosed <!--");
}

// The content is passed on without decoding, so '&' and '<' in it stand for themselves. A section
// outside the root element is skipped.
char* XmlParser::cdata(char* lt) {
    char* text = lt + 9;
    char* after;
    char* close = findClose(text, "]]>", &after);
    if (!close)
        return fail(lt, "unclosed <![CDATA[");
    *close = '\0';
    if (doc_->current && doc_->current->name)
        appendText(text, static_cast<size_t>(close - text), false, kCData);
    return failed_ ? nullptr : after;
}

// Without a '[' the declaration ends at the first '>'. Otherwise a ']' with no '>' behind it
// counts as part of the subset and the search goes on. The NUL over the chosen ']' bounds the
// string searches of internalSubset.
char* XmlParser::doctype(char* lt) {
    char* s = lt + 9;
    s += std::strcspn(s, "[>");
    if (*s == '>')
        return s + 1;
    if (!*s)
        return acceptedEnd(s) ? s : fail(lt, "unclosed <!DOCTYPE");
    // An internal subset runs to the ']' that is followed, after optional whitespace, by '>'.
    char* subset = s + 1;
    for (char* close = std::strchr(subset, ']'); close; close = std::strchr(close + 1, ']')) {
        char* t = close + 1 + std::strspn(close + 1, kTagSpaces);
        if (*t == '>' || acceptedEnd(t)) {
            char* after = *t == '>' ? t + 1 : t;
            *close = '\0';
            if (!internalSubset(subset))
                return nullptr;
            return after;
        }
    }
    return fail(lt, "unclosed <!DOCTYPE");
}

// The content is cut off before recordInstruction stores pointers into it. The XML declaration
// takes this way too.
char* XmlParser::processingInstruction(char* lt) {
    char* after;
    char* close = findClose(lt + 2, "?>", &after);
    if (!close)
        return fail(lt, "unclosed <?");
    *close = '\0';
    recordInstruction(lt + 2);
    return after;
}

// Slots of closed elements are reused, so the fields are all set again. firstGroup marks where
// this element's groups begin on the shared stack; lastGroup means nothing until the first child
// sets it.
__attribute__((always_inline)) inline XmlParser::Frame& XmlParser::pushFrame(XmlNode* node,
                                                                             size_t nameLength) {
    if (depth_ == frames_.size())
        frames_.emplace_back();
    Frame& f = frames_[depth_++];
    f.node = node;
    f.nameLength = nameLength;
    f.textLength = 0;
    f.firstPiece = 0;
    f.lastChild = nullptr;
    f.firstGroup = groupCount_;
    f.lastGroup = 0;
    f.joining = false;
    f.indexed = false;
    return f;
}

// Returns the group of equally named children of the innermost open element, or null for a new
// name. Its groups run from firstGroup to groupCount_, because closed children have already taken
// theirs off the stack. A hit also moves lastGroup, which openElement tries first next time.
XmlParser::Group* XmlParser::findGroup(Frame& frame, size_t depth, const char* name,
                                       size_t nameLength) {
    // Names are short: compared in place rather than through memcmp().
    if (groupCount_ - frame.firstGroup <= kLinearGroups) {
        for (size_t i = frame.firstGroup; i < groupCount_; ++i) {
            const Group& g = groups_[i];
            if (g.nameLength == nameLength && SameBytes(g.head->name, name, nameLength, end_)) {
                frame.lastGroup = i;
                return &groups_[i];
            }
        }
        return nullptr;
    }
    if (groupIndex_.size() <= depth)
        groupIndex_.resize(depth + 1);
    auto& index = groupIndex_[depth];
    // The index at this depth may stem from an earlier element, so it is cleared and rebuilt once
    // for each frame; after that openElement adds new groups to it. The keys point at names in the
    // work buffer, so they stay valid when groups_ grows.
    if (!frame.indexed) {
        index.clear();
        for (size_t i = frame.firstGroup; i < groupCount_; ++i)
            index.emplace(std::string_view(groups_[i].head->name, groups_[i].nameLength), i);
        frame.indexed = true;
    }
    auto it = index.find(std::string_view(name, nameLength));
    if (it == index.end())
        return nullptr;
    frame.lastGroup = it->second;
    return &groups_[it->second];
}

// Links the new node into three chains: ordered joins the children in document order, next those
// of the same name, and sibling the first child of each name. For children a, b, a, the first a
// has next set to the second a, and both sibling and ordered set to b. The first element of the
// document fills the root record and joins no chain.
__attribute__((always_inline)) inline void XmlParser::openElement(char* name, size_t nameLength,
                                                                  char** attributes) {
    if (!doc_->root.name) {
        doc_->root.name = name;
        doc_->root.attributes = attributes;
        doc_->current = &doc_->root;
        pushFrame(&doc_->root, nameLength);
        return;
    }
    XmlNode* node = CarveNode(arena_);
    if (!node) {
        FreeAttributes(attributes, arena_);
        fail(name, "out of memory");
        return;
    }
    const size_t parentDepth = depth_ - 1;
    Frame& parentFrame = frames_[parentDepth];
    XmlNode* parent = parentFrame.node;
    node->name = name;
    node->attributes = attributes;
    node->text = g_emptyText;
    // The length of the parent's text so far is the child's position in it: 2 for b in
    // <p>ab<b/>cd</p>.
    node->offset = static_cast<uint32_t>(parentFrame.textLength);
    node->next = nullptr;
    node->sibling = nullptr;
    node->ordered = nullptr;
    node->child = nullptr;
    node->parent = parent;
    node->flags = 0;

    // Content arrives in document order, so the new element goes last in every chain; this is
    // what XmlInsert does for an offset not below any other, without walking the chains.
    if (parentFrame.lastChild)
        parentFrame.lastChild->ordered = node;
    else
        parent->child = node;
    parentFrame.lastChild = node;
    // Runs of the same name are the common case: the group of the last child is tried first.
    Group* group = nullptr;
    if (groupCount_ > parentFrame.firstGroup) {
        Group& last = groups_[parentFrame.lastGroup];
        group = last.nameLength == nameLength && SameBytes(last.head->name, name, nameLength, end_)
                    ? &last
                    : findGroup(parentFrame, parentDepth, name, nameLength);
    }
    if (group) {
        group->last->next = node;
        group->last = node;
    } else {
        // A new name starts a new group, so the head of the group before it gets the sibling link.
        if (groupCount_ > parentFrame.firstGroup)
            groups_[groupCount_ - 1].head->sibling = node;
        if (groupCount_ == groups_.size())
            groups_.resize(2 * groupCount_);
        parentFrame.lastGroup = groupCount_;
        groups_[groupCount_++] = {node, node, nameLength};
        if (parentFrame.indexed)
            groupIndex_[parentDepth].emplace(std::string_view(name, nameLength),
                                             parentFrame.lastGroup);
    }
    doc_->current = node;
    pushFrame(node, nameLength); // may move frames_: parentFrame is not used after this
}

// The text is joined while the frame is still there. Cutting groupCount_ back puts the parent's
// groups on top of the stack again. After the root, current becomes null, which makes startTag
// reject a second root.
inline void XmlParser::closeElement() {
    Frame& f = frames_[depth_ - 1];
    if (f.joining)
        storeJoinedText(f);
    groupCount_ = f.firstGroup;
    --depth_;
    doc_->current = doc_->current->parent;
}

// The pieces from firstPiece to the end belong to this element, because elements inside it have
// joined theirs before. textLength is their running total, so the block needs one byte more. If
// the allocation fails, the pieces are still freed and removed before the error is raised.
void XmlParser::storeJoinedText(Frame& f) {
    f.joining = false;
    auto* text = static_cast<char*>(arena_->allocate(f.textLength + 1));
    char* out = text;
    for (size_t i = f.firstPiece; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        if (out) {
            std::memcpy(out, piece.text, piece.length);
            out += piece.length;
        }
        if (piece.owned)
            std::free(piece.text);
    }
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(f.firstPiece), pieces_.end());
    if (!text) {
        fail(nullptr, "out of memory");
        return;
    }
    *out = '\0';
    f.node->text = text;
    f.node->flags |= XML_TEXT_OWNED;
}

// Adds a piece to the innermost open element. While the text is empty, the piece becomes the
// node's text directly; the next one starts a join, so that each piece is copied once, at the
// close. In <p>ab<b/>cd</p>, "ab" is set directly, "cd" moves both to pieces_, and closing stores
// the 4 characters "abcd".
void XmlParser::appendText(char* piece, size_t length, bool decodeIt, char type) {
    bool owned = false;
    char* decoded = decodeIt ? decode(piece, type, &length, &owned) : piece;
    Frame& f = frames_[depth_ - 1];
    XmlNode* node = f.node;
    if (f.textLength == 0) {
        // A text of length 0 can still own its storage, when references decoded to nothing, and is
        // released before it is replaced.
        if ((node->flags & XML_TEXT_OWNED) && node->text != g_emptyText)
            ReleaseString(arena_, node->text);
        node->text = decoded;
        node->flags = owned ? (node->flags | XML_TEXT_OWNED) : (node->flags & ~XML_TEXT_OWNED);
        if (owned)
            arena_->touch(); // a text that decoding moved to the heap
        f.textLength = length;
        return;
    }
    if (length == 0) {
        if (owned)
            std::free(decoded);
        return;
    }
    if (!f.joining) {
        // A second piece: the pieces are kept until the element closes and joined then.
        f.firstPiece = pieces_.size();
        // The owned flag also covers strings in the arena, such as joined texts, so the piece is
        // marked for free just when the string is on the heap.
        const bool firstOwned = (node->flags & XML_TEXT_OWNED) && HeapOwned(arena_, node->text);
        pieces_.emplace_back(node->text, f.textLength, firstOwned);
        node->text = g_emptyText;
        node->flags &= ~XML_TEXT_OWNED;
        f.joining = true;
    }
    pieces_.emplace_back(decoded, length, owned);
    f.textLength += length;
}

} // namespace xml_detail

using namespace xml_detail;

// A parse error still gives a root, with the message in the document's error field; null means
// that the arena, the document or the conversion failed. The buffer is written to and the tree
// points into it, so it has to outlive the tree. A null buffer counts as empty input.
XmlNode* XmlParseBuffer(char* buffer, uint32_t length) {
    if (!buffer)
        length = 0;
    // Room for the records of a typical document in the first block.
    XmlArena* arena = XmlArena::Create(1024 + size_t(length) * 3);
    if (!arena)
        return nullptr;
    XmlDocument* doc = NewDocument(nullptr, arena);
    if (!doc) {
        // No document holds the arena yet, so it is discarded directly; later failures go through
        // XmlFree.
        arena->discard();
        return nullptr;
    }
    XmlNode* root = &doc->root;
    doc->input = buffer;

    char* work = buffer;
    size_t size = length;
    // 0xFE and 0xFF begin a UTF-16 byte order mark and do not occur in UTF-8. Such input is
    // converted, and the parser works on the copy with its new size.
    if (size && (static_cast<unsigned char>(buffer[0]) == 0xFE ||
                 static_cast<unsigned char>(buffer[0]) == 0xFF)) {
        doc->converted = Utf16ToUtf8(reinterpret_cast<const unsigned char*>(buffer), length, &size);
        if (!doc->converted) {
            XmlFree(root);
            return nullptr;
        }
        work = doc->converted;
    }
    // The parser overwrites the last byte, so it must not be given an empty buffer. This covers a
    // conversion that yields nothing as well.
    if (size == 0) {
        std::snprintf(doc->error, sizeof doc->error, "[error near line 1]: root tag missing");
        return root;
    }
    XmlParser parser(doc, arena, work, size);
    parser.run();
    return root;
}

// Reads blocks until one comes back short, then parses what was collected. Without a root the
// buffer is freed here; otherwise it has to stay, since the tree points into it.
XmlNode* XmlParseFile(FILE* stream) {
    if (!stream)
        return nullptr;
    constexpr size_t kBlock = 1024;
    size_t capacity = kBlock;
    size_t length = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    if (!buffer)
        return nullptr;
    for (;;) {
        size_t got = std::fread(buffer + length, 1, kBlock, stream);
        length += got;
        if (got < kBlock)
            break;
        // Stops before another block could take length past 32 bits, which the cast below relies
        // on.
        if (length > UINT32_MAX - kBlock)
            break; // a document is at most 4 GiB long
        // The next fread needs a whole free block behind length, so the capacity doubles in time:
        // 1024, 2048, 4096.
        if (length + kBlock > capacity) {
            capacity *= 2;
            char* grown = static_cast<char*>(std::realloc(buffer, capacity));
            if (!grown) {
                std::free(buffer);
                return nullptr;
            }
            buffer = grown;
        }
    }
    XmlNode* root = XmlParseBuffer(buffer, static_cast<uint32_t>(length));
    if (!root) {
        std::free(buffer);
        return nullptr;
    }
    reinterpret_cast<XmlDocument*>(root)->inputLength = -1;
    return root;
}
