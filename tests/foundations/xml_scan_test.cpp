// The reader's scanning at its edges: names, values and texts of every short length (the scanner
// looks at several bytes per step), a buffer that ends inside a name or a value, texts in pieces
// with and without references, end tags and names compared a word at a time, references decoded
// in place up to the first one that needs more, the expansion budget running out at any kind of
// reference, and attribute lists long enough to outgrow the block they are written into.
#include "xml_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using xmltest::CheckChains;
using xmltest::Dump;
using xmltest::Parsed;
using xmltest::ToText;

namespace {

#define E(msg) "[error near line 1]: " msg

struct ScanCase {
    const char* label;
    std::string input;
    std::string error;
    std::string tree;
};

class ScanEdges : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanEdges, GiveTheTreeAndError) {
    const ScanCase& c = GetParam();
    Parsed p(c.input);
    ASSERT_NE(p.root(), nullptr);
    EXPECT_EQ(p.error(), c.error);
    EXPECT_EQ(Dump(p.root()), c.tree);
    EXPECT_EQ(CheckChains(p.root()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanEdges,
    ::testing::Values(
        // The buffer ends inside a name or a value (its last byte stands for '>' only when it
        // is one).
        ScanCase{"ends_in_tag_name", "<root><name", E("missing >"), "root"},
        ScanCase{"ends_in_tag_name_after_slash", "<root><name/", E("missing >"), "root"},
        ScanCase{"ends_in_first_attribute_name", "<root a", E("missing >"), "<noname>"},
        ScanCase{"ends_after_attribute", "<r><abcd ", E("missing >"), "r"},
        ScanCase{"ends_in_attribute_value", "<root a=\"val", E("missing \""), "<noname>"},
        ScanCase{"ends_after_value", "<r><abcd a=\"v\"", E("missing \""), "r"},
        ScanCase{"ends_in_end_tag_name", "<root></roo", E("missing >"), "root"},
        ScanCase{"ends_before_end_tag_gt", "<root><b></b", E("missing >"), "root[b]"},
        ScanCase{"end_tag_at_last_byte", "<root><b></b></root>", "", "root[b]"},
        // End tags: the open element's name and nothing else.
        ScanCase{"end_tag_shorter_name", "<ab></a>", E("unexpected closing tag </a>"), "ab"},
        ScanCase{"end_tag_longer_name", "<a></ab>", E("unexpected closing tag </ab>"), "a"},
        ScanCase{"end_tag_space_then_junk", "<a><b></b x></a>", "", "a[b]"},
        ScanCase{"end_tag_tab_before_gt", "<a><b></b\t></a>", "", "a[b]"},
        // Texts in pieces, with and without references, around children.
        ScanCase{"pieces_with_and_without_references", "<a>x&amp;y<b/>plain<c/>&lt;&gt;<d/>  </a>",
                 "", "a'x&yplain<>  '[b c d]"},
        ScanCase{"reference_only_pieces", "<a>&amp;<b/>&#65;</a>", "", "a'&A'[b]"},
        ScanCase{"cdata_between_plain_pieces", "<a>1<![CDATA[&amp;]]>2<b/>3</a>", "",
                 "a'1&amp;23'[b]"},
        // Open elements keep the texts they had when the document ends in an error, each its
        // own pieces.
        ScanCase{"nested_unclosed_joined_texts", "<a>1<b/>2<c>3<d/>4</a>",
                 E("unexpected closing tag </a>"), "a'12'[b c'34'[d]]"},
        ScanCase{"three_levels_unclosed", "<a> <x/> <b> <y/> <c> <z/> </a>",
                 E("unexpected closing tag </a>"), "a'  '[x b'  '[y c'  '[z]]]"},
        // Spaces alone change a value only when the value is declared other than CDATA.
        ScanCase{"spaces_kept_without_declaration", "<a v=' x  y '/>", "", "a(v= x  y )"},
        ScanCase{"spaces_kept_for_cdata",
                 "<!DOCTYPE a [<!ATTLIST a v CDATA #IMPLIED>]><a v=' x  y '/>", "", "a(v= x  y )"},
        ScanCase{"spaces_collapsed_for_nmtoken",
                 "<!DOCTYPE a [<!ATTLIST a v NMTOKEN #IMPLIED>]><a v=' x  y ' w=' z '/>", "",
                 "a(v=x y,w= z )"},
        ScanCase{"tab_becomes_space_without_reference", "<a v='x\ty\r\nz'/>", "", "a(v=x y  z)"},
        ScanCase{"reference_then_tabs", "<a v='&amp;\t&lt;\t'/>", "", "a(v=& < )"},
        // Repeated and alternating child names.
        ScanCase{"name_runs_and_returns", "<r><a/><a/><b/><a/><ab/><b/><a/></r>", "",
                 "r[a a b a ab b a]"},
        // Names of the same length that differ in their last byte, within and after a word.
        ScanCase{"names_differ_in_last_byte",
                 "<r><abcdefgh/><abcdefgi/><abcdefgh/><abcdefghi/><abcdefghj/><abcdefghi/></r>", "",
                 "r[abcdefgh abcdefgi abcdefgh abcdefghi abcdefghj abcdefghi]"},
        ScanCase{"end_tag_differs_in_last_byte_of_a_word", "<r><abcdefgh></abcdefgi></r>",
                 E("unexpected closing tag </abcdefgi>"), "r[abcdefgh]"},
        ScanCase{"end_tag_differs_after_a_word", "<r><abcdefghijklmnopq></abcdefghijklmnopz></r>",
                 E("unexpected closing tag </abcdefghijklmnopz>"), "r[abcdefghijklmnopq]"},
        // References: predefined and character ones shrink in place; any other takes the
        // general way from where it stands.
        ScanCase{"predefined_and_character_references",
                 "<a>1&lt;2&#x41;&#66;&gt;&amp;&quot;&apos;3</a>", "", "a'1<2AB>&\"'3'"},
        ScanCase{"long_runs_between_references",
                 "<a>&lt;abcdefghijklmnopqrstuvwxyz&gt;0123456789&amp;</a>", "",
                 "a'<abcdefghijklmnopqrstuvwxyz>0123456789&'"},
        ScanCase{"character_references_of_every_width",
                 "<a>&#65;&#233;&#x20AC;&#x1F600;&#xD800;&#1114112;</a>", "",
                 "a'A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD'"},
        ScanCase{"unknown_and_broken_references_stay", "<a>x&lt;&nope;&gt;&lt&am;&#;&#x;&#0;y</a>",
                 "", "a'x<&nope;>&lt&am;&#;&#x;&#0;y'"},
        ScanCase{"declared_entity_after_predefined_ones",
                 "<!DOCTYPE a [<!ENTITY e \"a longer replacement\">]><a>&lt;&#65;&e;&gt;z</a>", "",
                 "a'<Aa longer replacement>z'"},
        ScanCase{"value_whitespace_around_references", "<a v='\t&lt;\n&#65;\r' w='&quot;'/>", "",
                 "a(v= < A ,w=\")"},
        ScanCase{"declared_entity_in_value_after_predefined",
                 "<!DOCTYPE a [<!ENTITY e \"&#38;lt;\">]><a v='&gt;\t&e;&amp;'/>", "",
                 "a(v=> <&)"}),
    [](const auto& info) { return std::string(info.param.label); });

#undef E

// Names, attribute names, values and texts of 1 to 11 bytes, alone and with a neighbour, so that
// every byte position in the scanner's step ends one of them.
TEST(XmlScan, EveryShortLengthEndsWhereItShould) {
    for (size_t n = 1; n <= 11; ++n) {
        const std::string name(n, 'n');
        const std::string attribute(n, 'k');
        const std::string value(n, 'v');
        const std::string text(n, 't');
        const std::string input = "<r><" + name + " " + attribute + "=\"" + value + "\" " +
                                  attribute + "x='" + value + "&amp;'>" + text + "</" + name +
                                  "><" + name + "/>" + text + "&lt;</r>";
        Parsed p(input);
        SCOPED_TRACE(input);
        ASSERT_EQ(p.error(), "");
        XmlNode* child = XmlChild(p.root(), name.c_str());
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(std::string(child->name), name);
        EXPECT_STREQ(XmlAttr(child, attribute.c_str()), value.c_str());
        EXPECT_EQ(std::string(XmlAttr(child, (attribute + "x").c_str())), value + "&");
        EXPECT_EQ(std::string(child->text), text);
        ASSERT_NE(child->next, nullptr);
        EXPECT_EQ(std::string(p.root()->text), text + "<");
        EXPECT_EQ(CheckChains(p.root()), "");
    }
}

// Names of 1 to 20 bytes whose end tag is the last thing in the buffer: an end tag's name is
// compared a word at a time only where eight bytes remain.
TEST(XmlScan, EndTagsAtTheBufferEndMatchByLength) {
    for (size_t n = 1; n <= 20; ++n) {
        const std::string name(n, 'n');
        const std::string child = std::string(n - 1, 'c') + "x";
        Parsed p("<" + name + "><" + child + "></" + child + "></" + name + ">");
        SCOPED_TRACE(name);
        EXPECT_EQ(p.error(), "");
        EXPECT_EQ(Dump(p.root()), name + "[" + child + "]");

        std::string wrong = name;
        wrong.back() = 'm';
        Parsed q("<" + name + "></" + wrong + ">");
        EXPECT_EQ(q.error(), "[error near line 1]: unexpected closing tag </" + wrong + ">");
    }
}

// Open elements keep their name groups on one stack: a parent with many names, children with
// many names of their own (some the parent's), and the parent going on with old and new names
// after each child.
TEST(XmlScan, NestedElementsWithManyNamesKeepTheirOwnGroups) {
    for (int names : {3, 8, 9, 20}) {
        std::string text = "<r>";
        for (int i = 0; i < 3 * names; ++i) {
            text += "<p" + std::to_string(i % names) + ">";
            for (int j = 0; j < 2 * names; ++j)
                text +=
                    "<" + std::string(j % 3 ? "c" : "p") + std::to_string((i + j) % names) + "/>";
            text += "</p" + std::to_string(i % names) + ">";
        }
        text += "</r>";
        Parsed p(text);
        SCOPED_TRACE(names);
        ASSERT_EQ(p.error(), "");
        EXPECT_EQ(CheckChains(p.root()), "");
        int count = 0;
        for (XmlNode* n = XmlChild(p.root(), "p1"); n; n = n->next, ++count) {
            const XmlNode* third = n->child->ordered->ordered;
            EXPECT_EQ(std::string(third->name), "c" + std::to_string((count * names + 3) % names));
            EXPECT_EQ(XmlChild(n, third->name), third);
        }
        EXPECT_EQ(count, 3);
    }
}

// Documents that run out of their expansion budget at every kind of reference: each input byte
// adds to the budget, so padding the same document byte by byte moves the place where it runs
// out through a whole group of references. Each document stops with the limit's error, and what
// it kept is the start of the full text.
TEST(XmlScan, ExpansionBudgetRunsOutAtAnyKindOfReference) {
    const std::string value(100, 'x');
    std::string body;
    std::string expected;
    for (int i = 0; i < 61000; ++i) {
        body += "&e;&lt;&gt;";
        expected += value + "<>";
    }
    std::set<std::string> stops;
    for (size_t padding = 0; padding < 32; ++padding) {
        Parsed p("<!DOCTYPE r [<!ENTITY e \"" + value + "\">]>" + std::string(padding, ' ') +
                 "<r>" + body + "</r>");
        SCOPED_TRACE(padding);
        const size_t at = p.error().find("entity expansion limit exceeded ");
        ASSERT_NE(at, std::string::npos) << p.error();
        stops.insert(p.error().substr(at + 32));
        const std::string text = p.root()->text;
        EXPECT_LT(text.size(), expected.size());
        EXPECT_EQ(expected.compare(0, text.size(), text), 0);
    }
    EXPECT_EQ(stops, (std::set<std::string>{"&e;", "&gt;", "&lt;"}));
}

// An attribute list takes eight times its tag's bytes when its attributes are short and have no
// values,
// more than the first block holds: the list moves while it is written, and the values that
// decoding moved to the heap keep their flags.
TEST(XmlScan, LongAttributeListsOutgrowTheirBlock) {
    std::string text =
        "<!DOCTYPE r [<!ENTITY e \"a replacement longer than its reference\">]><r><b";
    constexpr int kAttributes = 20000;
    for (int i = 0; i < kAttributes; ++i)
        text += i % 97 == 0 ? " v" + std::to_string(i) + "=\"&e;\"" : std::string(" k");
    text += ">x</b></r>";
    Parsed p(text);
    ASSERT_EQ(p.error(), "");
    XmlNode* b = XmlChild(p.root(), "b");
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < kAttributes; ++i) {
        ASSERT_STREQ(b->attributes[2 * i], i % 97 == 0 ? ("v" + std::to_string(i)).c_str() : "k");
        ASSERT_STREQ(b->attributes[2 * i + 1],
                     i % 97 == 0 ? "a replacement longer than its reference" : "")
            << i;
    }
    EXPECT_EQ(b->attributes[2 * kAttributes], nullptr);
    char* flags = b->attributes[2 * kAttributes + 1];
    ASSERT_EQ(std::strlen(flags), size_t(kAttributes));
    for (int i = 0; i < kAttributes; ++i)
        ASSERT_EQ((flags[i] & XML_TEXT_OWNED) != 0, i % 97 == 0) << i;
    EXPECT_EQ(std::string(b->text), "x");

    // The list can still grow and shrink, and the document writes as it reads.
    XmlSetAttr(b, "extra", "1");
    XmlSetAttr(b, "v0", nullptr);
    EXPECT_STREQ(XmlAttr(b, "extra"), "1");
    EXPECT_EQ(XmlAttr(b, "v0"), nullptr);
    EXPECT_STREQ(XmlAttr(b, "v97"), "a replacement longer than its reference");
    const std::string written = ToText(p.root());
    Parsed again(written);
    ASSERT_EQ(again.error(), "");
    EXPECT_EQ(ToText(again.root()), written);
}

// Many attributes in many tags: every list is its own, however the blocks fall.
TEST(XmlScan, ManyTagsWithLongListsKeepTheirOwnAttributes) {
    std::string text = "<r>";
    for (int t = 0; t < 300; ++t) {
        text += "<e";
        for (int i = 0; i < 40; ++i)
            text += " a" + std::to_string(i) + "='" + std::to_string(t * 100 + i) + "'";
        text += "/>";
    }
    text += "</r>";
    Parsed p(text);
    ASSERT_EQ(p.error(), "");
    int t = 0;
    for (XmlNode* e = XmlChild(p.root(), "e"); e; e = e->next, ++t)
        for (int i = 0; i < 40; i += 13)
            ASSERT_STREQ(XmlAttr(e, ("a" + std::to_string(i)).c_str()),
                         std::to_string(t * 100 + i).c_str());
    EXPECT_EQ(t, 300);
}

} // namespace
