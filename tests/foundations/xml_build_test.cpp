// Building and changing documents: element order in every chain, cutting, texts, attributes and
// which strings the document owns. Ownership faults show up as leaks or double frees in the
// sanitizer build.
#include "xml_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using xmltest::CheckChains;
using xmltest::Dump;
using xmltest::Parsed;
using xmltest::ToText;

namespace {

// Makes a heap copy to hand over to a document. strdup memory is released with free, so each copy
// needs exactly one owner.
char* Dup(const char* s) {
    return strdup(s);
}

TEST(XmlBuild, NewDocumentStartsEmpty) {
    XmlNode* root = XmlNewDocument("cfg");
    // The root node is also the start of the document record, which is what makes this cast work.
    auto* doc = reinterpret_cast<XmlDocument*>(root);
    EXPECT_STREQ(root->name, "cfg");
    EXPECT_STREQ(root->text, "");
    EXPECT_EQ(root->attributes[0], nullptr);
    EXPECT_EQ(doc->current, root);
    EXPECT_STREQ(doc->error, "");
    // Names and replacements alternate in one list, here five pairs at indexes 0 to 9, with a null
    // at index 10 as its end.
    EXPECT_STREQ(doc->entities[0], "lt;");
    EXPECT_STREQ(doc->entities[9], "&#38;");
    EXPECT_EQ(doc->entities[10], nullptr);
    // An unknown target gives an empty list and not a null pointer, so the result can be indexed
    // directly.
    EXPECT_EQ(XmlProcInstr(root, "x")[0], nullptr);
    EXPECT_EQ(ToText(root), "<cfg></cfg>");
    XmlFree(root);
    XmlFree(nullptr);
}

TEST(XmlBuild, OwnedChildrenAreWrittenInTheOrderAdded) {
    XmlNode* root = XmlNewDocument("root");
    // XmlSetFlag returns its node, which allows the nesting. The flag makes the document free the
    // copied name; without it the copy would leak.
    XmlNode* a = XmlSetFlag(XmlAddChild(root, Dup("first"), 0), XML_NAME_OWNED);
    XmlSetFlag(XmlSetText(a, Dup("one & two")), XML_TEXT_OWNED);
    XmlNode* b = XmlSetFlag(XmlAddChild(root, Dup("second"), 0), XML_NAME_OWNED);
    XmlSetFlag(XmlSetText(b, Dup("<2>")), XML_TEXT_OWNED);
    EXPECT_EQ(ToText(root), "<root><first>one &amp; two</first><second>&lt;2&gt;</second></root>");
    std::string declared = ToText(root, true);
    // The declaration is 38 characters long, and the rest must equal the output without it.
    EXPECT_EQ(declared.substr(0, 38), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    EXPECT_EQ(declared.substr(38), ToText(root));
    EXPECT_EQ(CheckChains(root), "");
    XmlFree(root);
}

TEST(XmlBuild, NullArgumentsAreHarmless) {
    EXPECT_EQ(XmlAddChild(nullptr, "a", 0), nullptr);
    EXPECT_EQ(XmlSetText(nullptr, "a"), nullptr);
    EXPECT_EQ(XmlSetFlag(nullptr, 1), nullptr);
    EXPECT_EQ(XmlSetAttr(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(XmlCut(nullptr), nullptr);
    EXPECT_EQ(XmlAttr(nullptr, "a"), nullptr);
    // Even for a null node the result is an allocated string that the caller must free.
    char* text = XmlToText(nullptr, 0);
    EXPECT_STREQ(text, "");
    std::free(text);
    text = XmlToText(nullptr, 1);
    EXPECT_STREQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    std::free(text);
}

// Sorted by offset, the children are a at 0, b at 2, then b, a, b at 5 in the order added, and c
// at 9. They split the text into 01, 234, 5678 and 9.
TEST(XmlBuild, InsertOrdersByOffsetAndKeepsTiesInOrderAdded) {
    XmlNode* root = XmlNewDocument("r");
    XmlSetText(root, "0123456789");
    XmlAddChild(root, "b", 5);
    XmlAddChild(root, "a", 5);
    XmlAddChild(root, "b", 2);
    XmlAddChild(root, "c", 9);
    XmlAddChild(root, "a", 0);
    XmlAddChild(root, "b", 5);
    EXPECT_EQ(CheckChains(root), "");
    EXPECT_EQ(Dump(root), "r'0123456789'[a b b a b c]");
    EXPECT_EQ(ToText(root), "<r><a></a>01<b></b>234<b></b><a></a><b></b>5678<c></c>9</r>");
    // Offsets past the end of the text are taken as its end.
    XmlAddChild(root, "z", 100);
    EXPECT_EQ(ToText(root), "<r><a></a>01<b></b>234<b></b><a></a><b></b>5678<c></c>9<z></z></r>");
    XmlFree(root);
}

TEST(XmlBuild, CutDetachesFromEveryChain) {
    Parsed p("<r><a>1</a><b>2</b><a>3</a><c>4</c><b>5</b></r>");
    XmlNode* r = p.root();
    XmlNode* firstA = XmlChild(r, "a");
    XmlNode* cut = XmlCut(firstA);
    EXPECT_EQ(cut, firstA);
    // The links to other elements are cleared, but parent still points to the old parent.
    EXPECT_EQ(cut->next, nullptr);
    EXPECT_EQ(cut->sibling, nullptr);
    EXPECT_EQ(cut->ordered, nullptr);
    EXPECT_EQ(cut->parent, r);
    EXPECT_EQ(CheckChains(r), "");
    EXPECT_EQ(Dump(r), "r[b'2' a'3' c'4' b'5']");
    // The second "a" takes over as the first of its name, so a lookup by name finds it.
    EXPECT_STREQ(XmlChild(r, "a")->text, "3");
    XmlFree(cut);

    XmlFree(XmlCut(XmlChild(r, "b")->next)); // a non-head
    EXPECT_EQ(CheckChains(r), "");
    XmlFree(XmlCut(XmlChild(r, "c"))); // a head without followers
    EXPECT_EQ(CheckChains(r), "");
    EXPECT_EQ(Dump(r), "r[b'2' a'3']");
    EXPECT_EQ(ToText(r), "<r><b>2</b><a>3</a></r>");
}

TEST(XmlBuild, CutNodeCanBeInsertedElsewhere) {
    Parsed p("<r><x><y>1</y></x><z/></r>");
    XmlNode* y = XmlCut(XmlChild(XmlChild(p.root(), "x"), "y"));
    // After the cut the node belongs to nobody until it is inserted; from here the document that
    // holds "z" frees it.
    XmlInsert(y, XmlChild(p.root(), "z"), 0);
    EXPECT_EQ(CheckChains(p.root()), "");
    EXPECT_EQ(ToText(p.root()), "<r><x></x><z><y>1</y></z></r>");
}

TEST(XmlBuild, CutNodeOutlivesTheParsedDocumentItCameFrom) {
    // The parse keeps its records in blocks of the document; a cut element must stay usable,
    // changeable and freeable after that document is gone.
    std::string text = "<r><a k=\"1 &amp; 2\">x<![CDATA[y]]>z<b n=\"&#x20AC;\"/></a><c/></r>";
    // The vector has no terminating NUL, so the parser has only the given size to find the end.
    std::vector<char> buffer(text.begin(), text.end());
    XmlNode* doc = XmlParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    ASSERT_STREQ(XmlError(doc), "");
    // The cut has to come before XmlFree, which would otherwise release this element with the
    // rest.
    XmlNode* a = XmlCut(XmlChild(doc, "a"));
    XmlFree(doc);

    // Character data on both sides of the CDATA section and of its contents joins into one text.
    EXPECT_STREQ(a->text, "xyz");
    EXPECT_STREQ(a->attributes[1], "1 & 2");
    XmlSetAttr(a, "k", nullptr);                                     // remove in place
    // The flag is set before XmlSetAttr because it tells that call that both strings are handed
    // over.
    XmlSetAttr(XmlSetFlag(a, XML_DUP_ATTR), Dup("added"), Dup("v")); // the list grows
    XmlSetFlag(XmlSetText(a, Dup("new")), XML_TEXT_OWNED);
    XmlNode* other = XmlNewDocument("o");
    // The new document now owns the element, so freeing that document frees it too.
    XmlInsert(a, other, 0);
    EXPECT_EQ(ToText(other), "<o><a added=\"v\">new<b n=\"\xE2\x82\xAC\"/></a></o>");
    XmlFree(other);
}

TEST(XmlBuild, ChangedParsedDocumentFreesWhatWasHandedOver) {
    Parsed p("<r><a k=\"1\">t</a><a/></r>");
    XmlNode* a = XmlChild(p.root(), "a");
    XmlSetFlag(XmlSetText(a, Dup("owned")), XML_TEXT_OWNED);
    // "k" exists already, so the copied name is not needed and only the new value is kept.
    XmlSetAttr(XmlSetFlag(a, XML_DUP_ATTR), Dup("k"), Dup("2"));
    XmlSetAttr(XmlSetFlag(a->next, XML_DUP_ATTR), Dup("m"), Dup("3"));
    // Offset 0 puts the child before the text "owned" in the output.
    XmlSetFlag(XmlSetText(XmlAddChild(a, Dup("c"), 0), Dup("d")), XML_TEXT_OWNED | XML_NAME_OWNED);
    // The second "a" carries handed-over attribute strings, which must be freed along with the cut
    // element.
    XmlFree(XmlCut(a->next));
    EXPECT_EQ(ToText(p.root()), "<r><a k=\"2\"><c>d</c>owned</a></r>");
    // Leaks or a free() of the document's own memory show under the sanitizers.
}

// A model of one parent's children: (name, offset) in document order.
struct ModelChild {
    std::string name;
    uint32_t offset;
    XmlNode* node;
};

TEST(XmlBuild, RandomInsertsAndCutsKeepTheChainsConsistent) {
    // A fixed seed gives the same sequence in each run, so a failing round and step can be
    // reproduced.
    std::mt19937 random(12345);
    const char* names[] = {"a", "b", "c", "d"};
    for (int round = 0; round < 200; ++round) {
        XmlNode* root = XmlNewDocument("r");
        std::vector<ModelChild> model;
        for (int step = 0; step < 30; ++step) {
            // Cuts happen in about one step of four, so the list tends to grow during a round.
            if (!model.empty() && random() % 4 == 0) {
                size_t victim = random() % model.size();
                XmlFree(XmlCut(model[victim].node));
                model.erase(model.begin() + victim);
            } else {
                std::string name = names[random() % 4];
                uint32_t offset = random() % 5;
                // The name comes from the literals in the array and not from the local string,
                // which dies at the end of the step while the node lives on.
                XmlNode* node = XmlAddChild(root, names[name[0] - 'a'], offset);
                // upper_bound places the new child after those with an equal offset: with offsets
                // 1, 3, 3, a new 3 goes last. This is the tie rule the document must follow.
                auto at =
                    std::upper_bound(model.begin(), model.end(), offset,
                                     [](uint32_t o, const ModelChild& c) { return o < c.offset; });
                model.insert(at, {name, offset, node});
            }
            ASSERT_EQ(CheckChains(root), "") << "round " << round << " step " << step;
            std::vector<XmlNode*> order;
            for (XmlNode* c = root->child; c; c = c->ordered)
                order.push_back(c);
            ASSERT_EQ(order.size(), model.size());
            // Nodes are compared by address, since several children can share both name and
            // offset.
            for (size_t i = 0; i < order.size(); ++i)
                ASSERT_EQ(order[i], model[i].node) << "round " << round << " step " << step;
        }
        XmlFree(root);
    }
}

TEST(XmlBuild, SetTextFreesOnlyAnOwnedOldText) {
    XmlNode* root = XmlNewDocument("r");
    XmlSetFlag(XmlSetText(root, Dup("owned")), XML_TEXT_OWNED);
    XmlSetText(root, "static"); // frees "owned" and clears the flag
    EXPECT_EQ(root->flags & XML_TEXT_OWNED, 0);
    XmlSetText(root, "other"); // must not free "static"
    EXPECT_STREQ(root->text, "other");
    // A null text is stored as an empty string, so text can be read without a null check.
    XmlSetText(root, nullptr);
    EXPECT_STREQ(root->text, "");
    XmlFree(root);
}

// The attribute array holds name and value pairs, a null, and then a string with one flag
// character per attribute. With two attributes the null is at index 4 and the flags, two spaces,
// at index 5.
TEST(XmlBuild, SetAttrAddsReplacesAndRemoves) {
    XmlNode* root = XmlNewDocument("r");
    XmlSetAttr(root, "a", "1");
    XmlSetAttr(root, "b", "2");
    XmlSetAttr(root, "c", "3");
    EXPECT_EQ(ToText(root), "<r a=\"1\" b=\"2\" c=\"3\"/>");
    XmlSetAttr(root, "b", "two");
    EXPECT_STREQ(XmlAttr(root, "b"), "two");
    XmlSetAttr(root, "a", nullptr);
    XmlSetAttr(root, "zz", nullptr); // not there: nothing happens
    EXPECT_EQ(ToText(root), "<r b=\"two\" c=\"3\"/>");
    // The flags string stays in step with the list.
    EXPECT_STREQ(root->attributes[5], "  ");
    XmlSetAttr(root, "b", nullptr);
    XmlSetAttr(root, "c", nullptr);
    EXPECT_EQ(root->attributes[0], nullptr);
    // With no attributes left, the flags string moves to index 1 and is empty.
    EXPECT_STREQ(root->attributes[1], "");
    // An empty element with no attributes is written as a pair of tags, not in the short form seen
    // above.
    EXPECT_EQ(ToText(root), "<r></r>");
    XmlFree(root);
}

TEST(XmlBuild, HandedOverAttributeStringsAreOwnedAndFreed) {
    XmlNode* root = XmlNewDocument("r");
    XmlSetAttr(XmlSetFlag(root, XML_DUP_ATTR), Dup("k"), Dup("v1"));
    // The flag holds for one XmlSetAttr call only, so it must be set again before each handover.
    EXPECT_EQ(root->flags & XML_DUP_ATTR, 0);
    // One attribute takes indexes 0 and 1 and the null index 2, which puts the flags at 3.
    const char* flags = root->attributes[3];
    EXPECT_EQ(flags[0] & (XML_NAME_OWNED | XML_TEXT_OWNED), XML_NAME_OWNED | XML_TEXT_OWNED);
    // A duplicate name handed over is freed at once; the owned old value too.
    XmlSetAttr(XmlSetFlag(root, XML_DUP_ATTR), Dup("k"), Dup("v2"));
    EXPECT_STREQ(XmlAttr(root, "k"), "v2");
    // A value that is not handed over replaces the owned one and is not owned.
    XmlSetAttr(root, "k", "static");
    EXPECT_EQ(root->attributes[3][0] & XML_TEXT_OWNED, 0);
    XmlSetAttr(XmlSetFlag(root, XML_DUP_ATTR), Dup("k2"), Dup("x"));
    XmlSetAttr(root, "k2", nullptr); // frees name and value
    // Handed-over strings that are not kept are not leaked either.
    XmlSetAttr(XmlSetFlag(root, XML_DUP_ATTR), Dup("absent"), nullptr);
    EXPECT_EQ(ToText(root), "<r k=\"static\"/>");
    XmlFree(root); // frees the owned name "k"
}

TEST(XmlBuild, FreeingAParsedDocumentLeavesTheCallersBuffer) {
    std::string text = "<!DOCTYPE r [<!ENTITY e \"long replacement\"><!ATTLIST r d CDATA '&e;'>]>"
                       "<?pi x?><r a=\"&e;\">t<b>&e;</b>u</r>";
    std::vector<char> buffer(text.begin(), text.end());
    XmlNode* root = XmlParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    ASSERT_STREQ(XmlError(root), "");
    // The attribute is absent from the tag; its value comes from the ATTLIST default, with the
    // entity expanded.
    EXPECT_STREQ(XmlAttr(root, "d"), "long replacement");
    XmlFree(root);
    // The buffer is still ours: writing to all of it is fine under the sanitizer.
    std::fill(buffer.begin(), buffer.end(), 'x');
}

TEST(XmlBuild, WideDocumentFreesWithoutRecursion) {
    XmlNode* root = XmlNewDocument("r");
    XmlNode* parent = root;
    // Each element becomes the parent of the next, giving a chain 200000 levels deep. A walk with
    // one stack frame per level could exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        parent = XmlAddChild(parent, "d", 0);
    for (int i = 0; i < 1000; ++i)
        XmlAddChild(root, "w", 0);
    char* text = XmlToText(root, 0);
    // The elements named "w" share offset 0 with the first "d" but were added later, so the deep
    // chain is written first.
    EXPECT_EQ(std::strncmp(text, "<r><d><d>", 9), 0);
    std::free(text);
    XmlFree(root);
}

} // namespace
