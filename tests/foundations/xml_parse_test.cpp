// Parsing: the tree and texts of well-formed input, the error of malformed input, references,
// the DTD, UTF-16 input, and the limits that protect against hostile input.
#include "xml_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace std::string_literals;

using xmltest::CheckChains;
using xmltest::Dump;
using xmltest::Parsed;
using xmltest::ToText;

namespace {

// One well-formed input and the tree it must give. The Dump form is
// name(attribute=value,...)'joined text'[children], where empty parts are left out.
struct TreeCase {
    // Becomes part of the test's name, so it may hold just letters, digits and underscores, and
    // must differ from the other labels.
    const char* label;
    std::string input;
    std::string tree; // Dump() of the root
};

class ParseTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ParseTree, BuildsTheExpectedTree) {
    const TreeCase& c = GetParam();
    Parsed p(c.input);
    EXPECT_EQ(p.error(), "");
    EXPECT_EQ(Dump(p.root()), c.tree);
    // Dump shows names, values and texts; the links between the nodes are checked separately, and
    // an empty string means that they hold.
    EXPECT_EQ(CheckChains(p.root()), "");
}

// Some expectations take two steps. In refs_are_decoded_once, &lt; gives < and &amp;lt; gives
// &lt;, which is not decoded again. In entity_with_char_ref the declared value &#38;#60; is stored
// as &#60; and becomes < where it is used. In pe_reference_ends_subset the unknown %ext; stops the
// reading of declarations, so &b; stays as written; the same DTD under standalone='yes' reads on
// and gives B.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTree,
    ::testing::Values(
        TreeCase{"cdata_joins_text", "<a>x<![CDATA[<y>]]>z</a>", "a'x<y>z'"},
        TreeCase{"refs_are_decoded_once", "<a v=\"&lt;&amp;lt;\"/>", "a(v=<&lt;)"},
        TreeCase{"char_ref_hex_utf8", "<a>&#x20AC;</a>", "a'\xE2\x82\xAC'"},
        TreeCase{"char_ref_decimal", "<a>&#65;&#66;</a>", "a'AB'"},
        TreeCase{"char_ref_without_semicolon_kept", "<a>&#65 x</a>", "a'&#65 x'"},
        TreeCase{"char_ref_zero_kept", "<a>&#0;</a>", "a'&#0;'"},
        TreeCase{"surrogate_char_ref_replaced", "<a>&#xD800;</a>", "a'\xEF\xBF\xBD'"},
        TreeCase{"too_large_char_ref_replaced", "<a>&#x110000;&#99999999999;</a>",
                 "a'\xEF\xBF\xBD\xEF\xBF\xBD'"},
        TreeCase{"unknown_entity_kept", "<a>&nope; &amp</a>", "a'&nope; &amp'"},
        TreeCase{"cdata_attribute_whitespace", "<a v=\"x\ty\nz\"/>", "a(v=x y z)"},
        TreeCase{"char_ref_whitespace_survives", "<a v=\"x&#9;y\"/>", "a(v=x\ty)"},
        TreeCase{"single_quotes", "<a v='\"q\"'/>", "a(v=\"q\")"},
        TreeCase{"attribute_without_value", "<a b c=\"1\">t</a>", "a(b=,c=1)'t'"},
        TreeCase{"mixed_content_order", "<a>1<b>2</b>3<c/>4</a>", "a'134'[b'2' c]"},
        TreeCase{"whitespace_kept", "<a>\n  <b/>\n</a>", "a'\n  \n'[b]"},
        TreeCase{"comment_and_pi_skipped", "<?xml version=\"1.0\"?><!-- c --><a><!--x-->y</a>",
                 "a'y'"},
        TreeCase{"last_byte_stands_for_gt", "<a><b/></a>", "a[b]"},
        TreeCase{"trailing_newline", "<a><b/></a>\n", "a[b]"},
        TreeCase{"end_tag_with_space", "<a><b></b ></a >", "a[b]"},
        TreeCase{"utf8_names_and_text",
                 "<\xE5\x90\x8D x=\"\xE5\x80\xBC\">\xE6\x96\x87</\xE5\x90\x8D>",
                 "\xE5\x90\x8D(x=\xE5\x80\xBC)'\xE6\x96\x87'"},
        TreeCase{"internal_entity", "<!DOCTYPE r [<!ENTITY e \"hello\">]><r>&e; world</r>",
                 "r'hello world'"},
        TreeCase{"nested_entities",
                 "<!DOCTYPE r [<!ENTITY a \"A\"><!ENTITY b \"&a;-&a;\">]><r>&b;</r>", "r'A-A'"},
        TreeCase{"entity_with_char_ref", "<!DOCTYPE r [<!ENTITY lt2 \"&#38;#60;\">]><r>&lt2;</r>",
                 "r'<'"},
        TreeCase{"parameter_entity",
                 "<!DOCTYPE r [<!ENTITY % p \"pv\"><!ENTITY g \"x%p;y\">]><r>&g;</r>", "r'xpvy'"},
        TreeCase{"entity_in_attribute", "<!DOCTYPE r [<!ENTITY e \"a\tb\">]><r v=\"&e;\"/>",
                 "r(v=a b)"},
        TreeCase{"external_entity_skipped",
                 "<!DOCTYPE r [<!ENTITY x SYSTEM \"x.ent\"><!ENTITY y \"Y\">]><r>&x;&y;</r>",
                 "r'&x;Y'"},
        TreeCase{"non_cdata_attribute_collapsed",
                 "<!DOCTYPE a [<!ATTLIST a v NMTOKENS #IMPLIED>]><a v=\"  x   y  \"/>", "a(v=x y)"},
        TreeCase{"enumeration_attribute_collapsed",
                 "<!DOCTYPE a [<!ATTLIST a v (x|y) 'x'>]><a v=\" y \"/>", "a(v=y)"},
        TreeCase{"pe_reference_ends_subset",
                 "<!DOCTYPE r [<!ENTITY a \"A\"> %ext; <!ENTITY b \"B\">]><r>&a;&b;</r>",
                 "r'A&b;'"},
        TreeCase{"standalone_skips_pe_reference",
                 "<?xml version=\"1.0\" standalone='yes'?><!DOCTYPE r [<!ENTITY a \"A\"> %ext; "
                 "<!ENTITY b \"B\">]><r>&a;&b;</r>",
                 "r'AB'"},
        TreeCase{"same_names_grouped", "<r><a>1</a><b/><a>2</a><c/><b/></r>",
                 "r[a'1' b a'2' c b]"}),
    [](const auto& info) { return std::string(info.param.label); });

// One malformed input with the exact message and the part of the tree that must survive. A tree of
// <noname> means that no root element had been opened when parsing stopped.
struct ErrorCase {
    const char* label;
    std::string input;
    std::string error;
    std::string tree; // what was built before the error
};

class ParseError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseError, RecordsTheErrorAndKeepsThePartialTree) {
    const ErrorCase& c = GetParam();
    Parsed p(c.input);
    // Even empty input has to give a root, since the error is kept in the document that the root
    // belongs to.
    ASSERT_NE(p.root(), nullptr);
    EXPECT_EQ(p.error(), c.error);
    EXPECT_EQ(Dump(p.root()), c.tree);
    EXPECT_EQ(CheckChains(p.root()), "");
    // A partial document writes and frees like any other.
    std::string text = ToText(p.root());
    EXPECT_NE(text, "<null>");
}

// Adjacent string literals are joined, so msg has to be a literal. The line is fixed at 1 because
// no input in this table contains a line feed.
#define E(msg) "[error near line 1]: " msg

// An element joins the tree once its start tag is complete, so in missing_double_quote the b never
// appears. The last byte of the buffer is lost unless it is a closing angle bracket:
// unclosed_inner_tag ends in x and b has no text, whereas in unclosed_tag trailing spaces follow
// and b keeps its x. In comment_with_double_dash the inner double dash already makes the comment
// invalid, although a proper end follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseError,
    ::testing::Values(
        ErrorCase{"empty", "", E("root tag missing"), "<noname>"},
        ErrorCase{"no_markup", "just text", E("root tag missing"), "<noname>"},
        ErrorCase{"only_comment", "<!-- c -->", E("root tag missing"), "<noname>"},
        ErrorCase{"second_root", "<a>x</a><b/>", E("markup outside of root element"), "a'x'"},
        ErrorCase{"missing_double_quote", "<a><b c=\"x></a>", E("missing \""), "a"},
        ErrorCase{"missing_single_quote", "<a><b c='x></a>", E("missing '"), "a"},
        ErrorCase{"slash_without_gt", "<a><b/x></a>", E("missing >"), "a"},
        ErrorCase{"start_tag_at_end", "<a><b c=\"1\" d", E("missing >"), "a"},
        ErrorCase{"end_tag_at_end", "<a>t</a", E("missing >"), "a't'"},
        ErrorCase{"wrong_end_tag", "<a></b>", E("unexpected closing tag </b>"), "a"},
        ErrorCase{"end_tag_first", "</b>", E("unexpected closing tag </b>"), "<noname>"},
        ErrorCase{"end_tag_after_root", "<a/></a>", E("unexpected closing tag </a>"), "a"},
        ErrorCase{"comment_with_double_dash", "<a><!-- x -- y --></a>", E("unclosed <!--"), "a"},
        ErrorCase{"comment_unclosed", "<a><!-- x</a>", E("unclosed <!--"), "a"},
        ErrorCase{"cdata_unclosed", "<a><![CDATA[x</a>", E("unclosed <![CDATA["), "a"},
        ErrorCase{"doctype_unclosed", "<!DOCTYPE a [<!ENTITY x 'y'> <a/>", E("unclosed <!DOCTYPE"),
                  "<noname>"},
        ErrorCase{"pi_unclosed", "<a><?pi x</a>", E("unclosed <?"), "a"},
        ErrorCase{"unexpected_lt", "<a>< b</a>", E("unexpected <"), "a"},
        ErrorCase{"unexpected_declaration", "<a><!ELEMENT a></a>", E("unexpected <"), "a"},
        ErrorCase{"unclosed_tag", "<a><b>x</b>  ", E("unclosed tag <a>"), "a[b'x']"},
        ErrorCase{"unclosed_inner_tag", "<a><b>x", E("unclosed tag <b>"), "a[b]"},
        ErrorCase{"circular_entities", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r/>",
                  E("circular entity declaration &b;"), "<noname>"},
        ErrorCase{"self_referencing_entity", "<!DOCTYPE r [<!ENTITY a \"x&a;\">]><r/>",
                  E("circular entity declaration &a;"), "<noname>"},
        ErrorCase{"attlist_empty", "<!DOCTYPE r [<!ATTLIST]><r/>", E("unclosed <!ATTLIST"),
                  "<noname>"},
        ErrorCase{"attlist_name_only", "<!DOCTYPE r [<!ATTLIST r ]><r/>", E("unclosed <!ATTLIST"),
                  "<noname>"},
        ErrorCase{"attlist_cut_short", "<!DOCTYPE r [<!ATTLIST r a>]><r/>",
                  E("malformed <!ATTLIST"), "<noname>"},
        ErrorCase{"attlist_default_unquoted", "<!DOCTYPE r [<!ATTLIST r a CDATA x>]><r/>",
                  E("malformed <!ATTLIST"), "<noname>"}),
    [](const auto& info) { return std::string(info.param.label); });

#undef E

// Two line feeds come before the wrong end tag, so the count that starts at 1 has reached 3.
TEST(XmlParse, ErrorLineCountsLineFeedsBeforeTheError) {
    Parsed p("<a>\n<b>\n</c>\n</a>");
    EXPECT_EQ(p.error(), "[error near line 3]: unexpected closing tag </c>");
}

TEST(XmlParse, ErrorTextIsCutTo127Characters) {
    // Much longer than the message can hold, so the cut falls inside the name.
    std::string name(1000, 'x');
    Parsed p("<a></" + name + ">");
    std::string error = p.error();
    EXPECT_EQ(error.size(), 127u);
    EXPECT_EQ(error.rfind("[error near line 1]: unexpected closing tag </xxx", 0), 0u);
    // The terminator sits in the 128th byte, so the cut message is still a proper C string.
    EXPECT_EQ(p.doc()->error[127], '\0');
}

// Decoding works in place where the result fits and moves to the heap where it does not. The flags
// record which strings were allocated, so that freeing releases those and leaves pointers into the
// buffer alone.
TEST(XmlParse, TextsStayInTheBufferUnlessDecodingGrowsThem) {
    Parsed p("<!DOCTYPE r [<!ENTITY long \"a long replacement\">]>"
             "<r a=\"plain\" b=\"&lt;\" c=\"&long;\"><s>plain</s><t>&amp;</t><u>&long;</u></r>");
    ASSERT_EQ(p.error(), "");
    // Tells where a string is stored by its address, not by its content.
    auto inBuffer = [&](const char* s) {
        return s >= p.buffer().data() && s < p.buffer().data() + p.buffer().size();
    };
    XmlNode* r = p.root();
    // Three attributes fill slots 0 to 5 with names and values, slot 6 is the null that ends the
    // list, and slot 7 points to a string with one flag character per attribute.
    const char* flags = r->attributes[2 * 3 + 1];
    EXPECT_TRUE(inBuffer(XmlAttr(r, "a")));
    // The four bytes of &lt; shrink to one, so the decoded value still fits where it stood.
    EXPECT_TRUE(inBuffer(XmlAttr(r, "b")));
    EXPECT_STREQ(XmlAttr(r, "b"), "<");
    // The six bytes of &long; grow to 18 characters, which cannot fit between the quotes.
    EXPECT_FALSE(inBuffer(XmlAttr(r, "c")));
    EXPECT_STREQ(XmlAttr(r, "c"), "a long replacement");
    // A space stands for an attribute with nothing to free.
    EXPECT_EQ(flags[0], ' ');
    EXPECT_EQ(flags[1], ' ');
    // Tested as a bit, so other bits in the same character would not matter.
    EXPECT_EQ(flags[2] & XML_TEXT_OWNED, XML_TEXT_OWNED);

    XmlNode* s = XmlChild(r, "s");
    XmlNode* t = XmlChild(r, "t");
    XmlNode* u = XmlChild(r, "u");
    EXPECT_TRUE(inBuffer(s->text));
    // An element's text follows the same rule as a value, but its ownership bit is in the node's
    // own flags.
    EXPECT_EQ(s->flags & XML_TEXT_OWNED, 0);
    EXPECT_TRUE(inBuffer(t->text));
    EXPECT_STREQ(t->text, "&");
    EXPECT_FALSE(inBuffer(u->text));
    EXPECT_EQ(u->flags & XML_TEXT_OWNED, XML_TEXT_OWNED);
    EXPECT_STREQ(u->text, "a long replacement");
}

TEST(XmlParse, JoinedTextIsOwnedAndChildOffsetsMarkTheirPlace) {
    Parsed p("<a>x<![CDATA[<y>]]>z<b/>tail</a>");
    XmlNode* a = p.root();
    EXPECT_STREQ(a->text, "x<y>ztail");
    // Pieces from several places cannot stay one string in the buffer, so the joined text is
    // allocated even though it holds no reference.
    EXPECT_EQ(a->flags & XML_TEXT_OWNED, XML_TEXT_OWNED);
    // The offset counts characters of the joined text before the child: x, <y> and z make 1 + 3 +
    // 1 = 5, and tail comes after it.
    EXPECT_EQ(XmlChild(a, "b")->offset, 5u);
}

TEST(XmlParse, AttlistDefaultsAnswerAttributeLookups) {
    Parsed p("<!DOCTYPE r [<!ATTLIST r a CDATA \"dflt\" b NMTOKEN #IMPLIED c CDATA #FIXED "
             "\" f  x \">]><r b=\" v \"/>");
    ASSERT_EQ(p.error(), "");
    XmlNode* r = p.root();
    // The element has no such attribute of its own, so the lookup falls back to the declared
    // default.
    EXPECT_STREQ(XmlAttr(r, "a"), "dflt");
    // A type other than CDATA trims the spaces around the value.
    EXPECT_STREQ(XmlAttr(r, "b"), "v");
    // A CDATA default keeps its spaces as they were declared.
    EXPECT_STREQ(XmlAttr(r, "c"), " f  x ");
    EXPECT_EQ(XmlAttr(r, "d"), nullptr);
    // The table: element name, then (attribute, default, type) triples.
    char** entry = p.doc()->attributeDefaults[0];
    // Slot 0 is the element and each declaration takes three slots: a is in 1 to 3 and b in 4 to
    // 6. The type slot is a space for CDATA and a star for types whose spaces are collapsed. A
    // null default in slot 5 does not end the entry; a null attribute name does.
    EXPECT_STREQ(entry[0], "r");
    EXPECT_STREQ(entry[1], "a");
    EXPECT_STREQ(entry[3], " ");
    EXPECT_STREQ(entry[4], "b");
    EXPECT_EQ(entry[5], nullptr);
    EXPECT_STREQ(entry[6], "*");
    EXPECT_EQ(p.doc()->attributeDefaults[1], nullptr);
}

TEST(XmlParse, DeclaredEntitiesFollowThePredefinedOnes) {
    Parsed p("<!DOCTYPE r [<!ENTITY one \"1\"><!ENTITY two 'two'>]><r/>");
    char** e = p.doc()->entities;
    // Names and replacements alternate, and a name keeps its semicolon. The five predefined
    // entities take slots 0 to 9, so the first declared one is at 10. Their replacements are
    // character references, not the bare characters.
    const char* expected[] = {"lt;",   "&#60;", "gt;",   "&#62;", "quot;",
                              "&#34;", "apos;", "&#39;", "amp;",  "&#38;"};
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(e[i], expected[i]) << i;
    // Just the first four bytes are compared; the test does not require the stored name to end
    // after its semicolon.
    EXPECT_EQ(std::string(e[10], 4), "one;");
    EXPECT_STREQ(e[11], "1");
    EXPECT_EQ(std::string(e[12], 4), "two;");
    EXPECT_STREQ(e[13], "two");
    // Seven entities make fourteen slots, and a null name closes the list.
    EXPECT_EQ(e[14], nullptr);
}

TEST(XmlParse, ProcessingInstructionsAreRecordedPerTarget) {
    Parsed p("<?xml version=\"1.0\"?><?style a?><?other?><r><?style b?></r><?style  c ?>");
    ASSERT_EQ(p.error(), "");
    // The result is a null-terminated list of the contents for one target, in document order,
    // wherever in the document they stand.
    char** style = XmlProcInstr(p.root(), "style");
    ASSERT_NE(style[0], nullptr);
    EXPECT_STREQ(style[0], "a");
    EXPECT_STREQ(style[1], "b");
    // Spaces between the target and the content are dropped, while those before the end are kept.
    EXPECT_STREQ(style[2], "c ");
    EXPECT_EQ(style[3], nullptr);
    // The slot after the null holds one mark per instruction: < for one before the root element
    // and > for one after its start. Here a comes before the root, b inside it and c behind it.
    EXPECT_STREQ(style[4], "<>>");
    EXPECT_STREQ(XmlProcInstr(p.root(), "other")[0], "");
    // The XML declaration looks like an instruction but is not recorded as one.
    EXPECT_EQ(XmlProcInstr(p.root(), "xml")[0], nullptr);
    // A null node or an unknown target gives an empty list, not a null pointer, so callers may
    // read its first slot at once.
    EXPECT_EQ(XmlProcInstr(nullptr, "style")[0], nullptr);
    EXPECT_EQ(p.doc()->standalone, 0);
}

TEST(XmlParse, StandaloneDeclarationIsNoted) {
    // The spaces around the equals sign are allowed and must not hide the value.
    Parsed p("<?xml version=\"1.0\" standalone = \"yes\"?><r/>");
    EXPECT_EQ(p.doc()->standalone, 1);
}

TEST(XmlParse, PathLookupAndSameNameChain) {
    Parsed p("<r><A>1</A><B/><A>2</A><A>3</A></r>");
    // A path is a tag name followed by an index, and a negative index ends it at the first element
    // of that name.
    XmlNode* a = XmlGetPath(p.root(), "A", -1);
    ASSERT_NE(a, nullptr);
    std::string texts;
    // The next links join siblings of the same name, so the B between them is passed over.
    for (XmlNode* n = a; n; n = n->next)
        texts += n->text;
    EXPECT_EQ(texts, "123");
    // The index counts from zero among same-named siblings, and the null name after it ends the
    // path.
    EXPECT_STREQ(XmlGetPath(p.root(), "A", 2, nullptr)->text, "3");
    EXPECT_EQ(XmlGetPath(p.root(), "A", 3, nullptr), nullptr);
    EXPECT_EQ(XmlGetPath(p.root(), "C", -1), nullptr);
    // An empty name ends the path before the first step, so the starting node itself comes back.
    EXPECT_EQ(XmlGetPath(p.root(), ""), p.root());
    EXPECT_EQ(XmlGetPath(nullptr, "A", -1), nullptr);
    // These are char pointers, so EXPECT_EQ compares addresses: both ways must reach the same
    // node's text, not just an equal one.
    EXPECT_EQ(XmlIndex(a, 1)->text, XmlChild(p.root(), "A")->next->text);
    EXPECT_EQ(XmlChild(nullptr, "A"), nullptr);
    EXPECT_STREQ(XmlError(nullptr), "");
}

TEST(XmlParse, LastByteIsReplacedAndLostUnlessItIsGt) {
    // The last byte of the buffer becomes the terminating NUL.
    Parsed p("<a>xy");
    EXPECT_EQ(p.error(), "[error near line 1]: unclosed tag <a>");
    // The y is gone for good: the parser writes its terminator over the caller's last byte.
    EXPECT_EQ(p.buffer().back(), '\0');
}

TEST(XmlParse, ParseFileOwnsItsBuffer) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::string text = "<r>";
    // The items make about 12 KB of text, so the file is far from trivial to read in.
    for (int i = 0; i < 500; ++i)
        text += "<item n=\"" + std::to_string(i) + "\">text</item>";
    text += "</r>";
    std::fwrite(text.data(), 1, text.size(), f);
    // Returns to the start and is also required between writing and reading the same stream.
    std::rewind(f);
    XmlNode* root = XmlParseFile(f);
    // The file is closed before the tree is looked at, so the tree may not depend on it.
    std::fclose(f);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(XmlError(root), "");
    // A length of -1 marks a buffer that belongs to the document, so XmlFree has to release it
    // along with the tree.
    EXPECT_EQ(reinterpret_cast<XmlDocument*>(root)->inputLength, -1);
    EXPECT_STREQ(XmlAttr(XmlIndex(XmlChild(root, "item"), 499), "n"), "499");
    XmlFree(root); // the leak checker of the sanitizer build sees the buffer go
}

TEST(XmlParse, EmptyFileGivesRootTagMissing) {
    FILE* f = std::tmpfile();
    XmlNode* root = XmlParseFile(f);
    std::fclose(f);
    ASSERT_NE(root, nullptr);
    // An empty file still gives a document that carries its error, unlike the null stream below,
    // which gives no document.
    EXPECT_STREQ(XmlError(root), "[error near line 1]: root tag missing");
    XmlFree(root);
    EXPECT_EQ(XmlParseFile(nullptr), nullptr);
}

// Puts a byte-order mark in front and widens each character with a zero byte. This is right for
// ASCII alone: A becomes 00 41 in big-endian order and 41 00 in little-endian order.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (unsigned char c : ascii) {
        out += bigEndian ? '\0' : char(c);
        out += bigEndian ? char(c) : '\0';
    }
    return out;
}

TEST(XmlParse, Utf16EitherByteOrderGivesTheSameTree) {
    std::string text = "<r a=\"1\"><b>x &amp; y</b><c/></r>";
    Parsed utf8(text);
    Parsed le(Utf16(text, false));
    Parsed be(Utf16(text, true));
    // Compared with the tree of the UTF-8 text, so the encoding must leave no trace in names,
    // values or texts.
    EXPECT_EQ(Dump(le.root()), Dump(utf8.root()));
    EXPECT_EQ(Dump(be.root()), Dump(utf8.root()));
    EXPECT_EQ(le.error(), "");
    EXPECT_NE(le.doc()->converted, nullptr);
}

TEST(XmlParse, Utf16SurrogatesPairUpAndLoneOnesAreReplaced) {
    // U+1F600 as a pair, then a lone high and a lone low surrogate.
    std::string le = "\xFF\xFE<\0r\0>\0"s
                     "\x3D\xD8\x00\xDE"s
                     "\x3D\xD8x\0"s
                     "\x00\xDE<\0/\0r\0>\0"s;
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The lone high surrogate
    // must not swallow the x after it, so the x follows the first replacement character. The s
    // suffix on the literals keeps their zero bytes.
    Parsed p(le);
    EXPECT_EQ(p.error(), "");
    EXPECT_STREQ(p.root()->text, "\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(XmlParse, OddAndTinyUtf16InputsAreSafe) {
    // These are half a byte-order mark, a mark with nothing behind it, and texts whose last 16-bit
    // unit is cut in half. Just a root is required; which error is recorded is left open.
    for (std::string input : {"\xFF"s, "\xFE"s, "\xFF\xFE"s, "\xFE\xFF<"s, "\xFF\xFE<\0a\0/\0>"s}) {
        Parsed p(input);
        EXPECT_NE(p.root(), nullptr);
    }
}

TEST(XmlParse, EmbeddedNulEndsTheDocument) {
    // The s suffix carries the zero byte and the rest into the buffer. If parsing went on past it,
    // the second element would give an error.
    Parsed p("<a>x</a>\0<b>"s);
    EXPECT_EQ(Dump(p.root()), "a'x'");
    EXPECT_EQ(p.error(), "");
}

// Hostile input.

TEST(XmlParseLimits, ExponentialEntityExpansionIsRefused) {
    // Each level names the one below it ten times, so e10 stands for 10^10 copies of a five-letter
    // word, about 50 GB, from a DTD of well under a kilobyte.
    std::string dtd = "<!DOCTYPE r [<!ENTITY e0 \"laugh\">";
    for (int i = 1; i <= 10; ++i) {
        dtd += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&e" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    Parsed p(dtd + "]><r>&e10;</r>");
    // Just the start of the message is compared, because the entity at which the budget runs out
    // depends on the size of the limit.
    EXPECT_EQ(p.error().rfind("[error near line 1]: entity expansion limit exceeded &", 0), 0u)
        << p.error();
}

TEST(XmlParseLimits, ParameterEntityDoublingIsRefused) {
    // Sixteen bytes doubled forty times would be 2^44 bytes. The root holds no references, so the
    // limit has to apply while the entity values in the DTD are being read.
    std::string dtd = "<!DOCTYPE r [<!ENTITY % p0 \"xxxxxxxxxxxxxxxx\">";
    for (int i = 1; i <= 40; ++i)
        dtd += "<!ENTITY % p" + std::to_string(i) + " \"%p" + std::to_string(i - 1) + ";%p" +
               std::to_string(i - 1) + ";\">";
    Parsed p(dtd + "]><r/>");
    EXPECT_NE(p.error().find("entity expansion limit exceeded"), std::string::npos) << p.error();
}

TEST(XmlParseLimits, ManyReferencesToALargeEntityAreRefused) {
    // No nesting is needed: a thousand references of five bytes each to 100,000 bytes ask for 100
    // MB from an input of about 105 KB.
    std::string big(100000, 'x');
    std::string refs;
    for (int i = 0; i < 1000; ++i)
        refs += "&big;";
    Parsed p("<!DOCTYPE r [<!ENTITY big \"" + big + "\">]><r>" + refs + "</r>");
    EXPECT_NE(p.error().find("entity expansion limit exceeded &big;"), std::string::npos);
}

TEST(XmlParseLimits, ManyPredefinedReferencesAreFine) {
    std::string body;
    // The counterpart of the refusals above: 400,000 references that each shrink to one character
    // must not use up the limit.
    for (int i = 0; i < 200000; ++i)
        body += "&amp;&lt;";
    Parsed p("<r>" + body + "</r>");
    EXPECT_EQ(p.error(), "");
    EXPECT_EQ(std::strlen(p.root()->text), 400000u);
}

TEST(XmlParseLimits, DeepNestingParsesWritesAndFrees) {
    // Deep enough that a step using one stack frame per level could run out of stack. Parsing,
    // writing and the freeing when p goes out of scope all have to cope with it.
    constexpr int kDepth = 300000;
    std::string text;
    for (int i = 0; i < kDepth; ++i)
        text += "<a>";
    text += "x";
    for (int i = 0; i < kDepth; ++i)
        text += "</a>";
    Parsed p(text);
    ASSERT_EQ(p.error(), "");
    std::string written = ToText(p.root());
    EXPECT_EQ(written.size(), text.size());
    // Compared inside EXPECT_TRUE so that a failure prints the first 200 characters and not two
    // texts of about 2 MB.
    EXPECT_TRUE(written == text) << written.substr(0, 200);
}

TEST(XmlParseLimits, DeepUnclosedNestingReportsAndFrees) {
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += "<b x='1'>t";
    // The added space is the byte that gets overwritten by the terminator, so the innermost t is
    // kept. All 300,000 elements are still open at the end, each with an attribute and a text to
    // free.
    Parsed p(text + " ");
    EXPECT_EQ(p.error(), "[error near line 1]: unclosed tag <b>");
}

TEST(XmlParseLimits, WideDocumentsWithManyNamesStayOrdered) {
    std::string text = "<r>";
    // The 500 names take turns, so same-named siblings stand 500 elements apart and their chains
    // have to be linked across the others.
    for (int i = 0; i < 20000; ++i)
        text += "<n" + std::to_string(i % 500) + "/>";
    text += "</r>";
    Parsed p(text);
    ASSERT_EQ(p.error(), "");
    EXPECT_EQ(CheckChains(p.root()), "");
    int count = 0;
    for (XmlNode* n = XmlChild(p.root(), "n123"); n; n = n->next)
        ++count;
    // 20,000 children over 500 names make 40 of each.
    EXPECT_EQ(count, 40);
}

} // namespace
