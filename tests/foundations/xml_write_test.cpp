// Writing trees back as text: element forms, escaping, defaults, processing instructions, subtrees
// and round trips.
#include "xml_support.h"

#include <gtest/gtest.h>

#include <string>

using xmltest::Dump;
using xmltest::Parsed;
using xmltest::ToText;

namespace {

// Each row is one input with the exact text expected back. The parameterised test parses the
// input, stops on a parse error and writes the tree without a declaration. The plain tests cover
// what a table row can't: writing from an inner element, a root without a name, and input that
// must be refused. The round-trip suite needs no expected text, since it compares a first write
// with a second one.
struct WriteCase {
    // Becomes the last part of the test name through the lambda at the end of the table, so it
    // must be unique there and hold only letters, digits and underscores.
    const char* label;
    std::string input;
    std::string output;
};

class WriteBack : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteBack, WritesTheExpectedText) {
    Parsed p(GetParam().input);
    // Stops here on a parse error, so a half-read tree is not compared as if the writer had
    // produced it wrongly.
    ASSERT_EQ(p.error(), "");
    EXPECT_EQ(ToText(p.root()), GetParam().output);
}

// The rows also fix order and precedence. An element's own attributes come before defaults, and an
// own value suppresses the default: e="own" is written, then d="dv", and 'ev' is not. The first of
// two equal names wins. An instruction inside the root, such as <?in x?>, moves behind the end
// tag, and the XML declaration of the input is not repeated.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBack,
    ::testing::Values(
        WriteCase{"empty_elements_get_end_tags", "<a><b/>text<c/></a>",
                  "<a><b></b>text<c></c></a>"},
        WriteCase{"attribute_only_element_is_empty_form", "<a x=\"1\"/>", "<a x=\"1\"/>"},
        WriteCase{"attribute_with_text", "<a x=\"1\">t</a>", "<a x=\"1\">t</a>"},
        WriteCase{"text_escaping", "<a>&lt;&amp;&gt;\"'\t</a>", "<a>&lt;&amp;&gt;\"'\t</a>"},
        WriteCase{"attribute_escaping", "<a v=\"&lt;&amp;&gt;&quot;'&#9;\"/>",
                  "<a v=\"&lt;&amp;&gt;&quot;'&#x9;\"/>"},
        // Whitespace in a value other than a space reads back as one unless it is written as
        // a reference; in text it stays as it is.
        WriteCase{"attribute_whitespace_references_kept",
                  "<a v=\"&#10;&#13;&#11;&#12;&#9; \">&#10;&#13;</a>",
                  "<a v=\"&#xA;&#xD;&#xB;&#xC;&#x9; \">\n\r</a>"},
        WriteCase{"cdata_written_as_text", "<a><![CDATA[<x> & y]]></a>",
                  "<a>&lt;x&gt; &amp; y</a>"},
        WriteCase{"duplicate_attribute_written_once", "<a k=\"1\" k=\"2\"/>", "<a k=\"1\"/>"},
        WriteCase{"defaults_written",
                  "<!DOCTYPE a [<!ATTLIST a d CDATA 'dv' e CDATA 'ev'>]><a e=\"own\"/>",
                  "<a e=\"own\" d=\"dv\"/>"},
        WriteCase{"repeated_default_written_once",
                  "<!DOCTYPE a [<!ATTLIST a d CDATA '1'><!ATTLIST a d CDATA '2'>]><a/>",
                  "<a d=\"1\"/>"},
        WriteCase{"defaults_alone_take_the_short_form",
                  "<!DOCTYPE a [<!ATTLIST a d CDATA 'dv'>]><a/>", "<a d=\"dv\"/>"},
        WriteCase{"processing_instructions_around_root",
                  "<?xml version=\"1.0\"?><?pre one?><?pre?><a><?in x?></a><?post two?>",
                  "<?pre one?>\n<?pre?>\n<a></a>\n<?in x?>\n<?post two?>"},
        WriteCase{"bytes_above_ascii_unchanged", "<a>\xC3\xA9\xFF</a>", "<a>\xC3\xA9\xFF</a>"},
        WriteCase{"whitespace_between_children", "<a>\n <b>x</b>\n <c/>\n</a>",
                  "<a>\n <b>x</b>\n <c></c>\n</a>"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(XmlWrite, SubtreeIsWrittenAloneWithoutItsParentsTextOrFollowers) {
    Parsed p("<?pi x?><r>a<s k=\"v\">b<t/>c</s>d<u/>e</r>");
    XmlNode* s = XmlChild(p.root(), "s");
    // The "d" after </s> is text of r, and <?pi x?> belongs to the document, so neither may
    // appear.
    EXPECT_EQ(ToText(s), "<s k=\"v\">b<t></t>c</s>");
    EXPECT_EQ(ToText(s, true),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><s k=\"v\">b<t></t>c</s>");
    // The links set aside during the write are back.
    EXPECT_EQ(s->ordered, XmlChild(p.root(), "u"));
    EXPECT_EQ(s->parent, p.root());
    // A full write after the two partial ones still reaches u, which shows that they left the tree
    // whole.
    EXPECT_EQ(ToText(p.root()), "<?pi x?>\n<r>a<s k=\"v\">b<t></t>c</s>d<u></u>e</r>");
}

TEST(XmlWrite, UnnamedRootGivesOnlyTheDeclaration) {
    XmlNode* root = XmlNewDocument(nullptr);
    // ToText turns a null result into "<null>", so "" also shows that an empty string was
    // returned.
    EXPECT_EQ(ToText(root), "");
    EXPECT_EQ(ToText(root, true), "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    XmlFree(root);
}

// Writing, parsing the result and writing again gives the same text and the same tree.
class RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, IsStable) {
    Parsed first(GetParam());
    ASSERT_EQ(first.error(), "");
    std::string once = ToText(first.root(), true);
    Parsed second(once);
    ASSERT_EQ(second.error(), "") << once;
    // Defaults become attributes of their own once written; everything else reads back as is.
    if (!first.doc()->attributeDefaults[0]) {
        // Dump lists only an element's own attributes. With a declared default d of 'x', the first
        // tree dumps as r and the second as r(d=x), so such documents are compared by text alone.
        EXPECT_EQ(Dump(second.root()), Dump(first.root()));
    }
    EXPECT_EQ(ToText(second.root(), true), once);
}

// Without a name generator the cases are numbered by position, so an entry added in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Documents, RoundTrip,
    ::testing::Values(
        "<a/>", "<a x=\"1\" y='2'>text</a>", "<a>1<b>2<c>3</c>4</b>5</a>",
        "<a>&lt;&amp;&gt;&quot;&apos;&#x20AC;</a>", "<a v=\"&quot;&#9;&lt;\"/>",
        "<!DOCTYPE a [<!ENTITY e \"ent\"><!ATTLIST a d CDATA 'x'>]><a>&e;<b d='y'/></a>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ZORManagerConfig>\n  "
        "<Server>10.0.0.1</Server>\n"
        "  <Port>20000</Port>\n</ZORManagerConfig>\n",
        "<r><a>1</a><b/><a>2</a><![CDATA[<&>]]></r>",
        // Declared defaults only: written in the short form the first time already.
        "<!DOCTYPE[<!ATTLISTr d ! \"\"]><r/>", "<!DOCTYPE r [<!ATTLIST r d CDATA 'x'>]><r/>"));

TEST(XmlWrite, DefaultsOnlyElementTakesTheShortForm) {
    Parsed doc("<!DOCTYPE[<!ATTLISTr d ! \"\"]><r/>");
    ASSERT_EQ(doc.error(), "");
    // An empty default still counts as a default and is written as d="".
    EXPECT_EQ(ToText(doc.root(), false), "<r d=\"\"/>");
}

TEST(XmlWrite, AttlistThatNamesNoAttributeYieldsNone) {
    for (const char* input : {"<!DOCTYPE r [<!ATTLIST r 0.0\" CDATA \"v\">]><r/>",
                              "<!DOCTYPE r [<!ATTLIST r a=b CDATA \"v\">]><r/>"}) {
        SCOPED_TRACE(input);
        Parsed doc(input);
        // Not an ASSERT, so the text is still checked for the bad name when no error was reported.
        EXPECT_NE(doc.error(), "");
        const std::string text = ToText(doc.root(), false);
        EXPECT_EQ(text.find("0.0"), std::string::npos) << text;
        EXPECT_EQ(text.find("a=b"), std::string::npos) << text;
    }
}

} // namespace
