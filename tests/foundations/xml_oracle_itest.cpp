// The XML reader and writer against libxml2: the same documents give the same element names,
// attributes and joined texts; what XmlToText writes is well-formed for xmllint; the shipped
// language files are well-formed and hold every form and key the player asks for.
#include "xml_support.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using xmltest::Parsed;
using xmltest::ToText;

namespace {

// name(attr=value,...)'joined text'[children] from our tree: own attributes, then defaults.
std::string Describe(XmlNode* node) {
    std::string out = node->name;
    std::vector<std::pair<std::string, std::string>> attributes;
    // The attributes array alternates names and values and ends with a null name, hence the step
    // of two.
    for (size_t i = 0; node->attributes[i]; i += 2)
        attributes.emplace_back(node->attributes[i], node->attributes[i + 1]);
    // The root node is the first member of XmlDocument, so a pointer to the topmost node is also a
    // pointer to its document. For a lower node the cast serves just to read its parent; the loop
    // climbs until there is none, and from then on doc is the real document.
    auto* doc = reinterpret_cast<XmlDocument*>(node);
    while (doc->root.parent)
        doc = reinterpret_cast<XmlDocument*>(doc->root.parent);
    // An entry holds one element's declarations: its name, then (attribute, default, type) triples
    // up to a null attribute name. The table itself ends with a null entry.
    for (char*** entry = doc->attributeDefaults; entry && *entry; ++entry) {
        if (std::strcmp((*entry)[0], node->name) != 0)
            continue;
        for (size_t i = 1; (*entry)[i]; i += 3) {
            // Defaults appended by earlier turns are searched too, so an attribute declared twice
            // is listed once.
            bool own = false;
            for (auto& a : attributes)
                own = own || a.first == (*entry)[i];
            // A null default, as #IMPLIED gives, adds nothing. In the document where d defaults to
            // dflt and t is #IMPLIED, the root comes out as r(t=a b,d=dflt,) with its own
            // attribute first.
            if (!own && (*entry)[i + 1])
                attributes.emplace_back((*entry)[i], (*entry)[i + 1]);
        }
    }
    out += "(";
    for (auto& a : attributes)
        out += a.first + "=" + a.second + ",";
    out += ")'" + std::string(node->text) + "'[";
    // The ordered links give the children in document order, which is the order libxml2 keeps; the
    // next links would join children of the same name instead.
    for (XmlNode* c = node->child; c; c = c->ordered)
        out += Describe(c) + " ";
    return out + "]";
}

// The same from libxml2's tree.
std::string Describe(xmlNode* node) {
    std::string out = reinterpret_cast<const char*>(node->name);
    out += "(";
    for (xmlAttr* a = node->properties; a; a = a->next) {
        // The value is a list of child nodes that libxml2 joins into a newly allocated string, so
        // it has to be released with xmlFree. An empty value can come back as null and is printed
        // as nothing.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        out += std::string(reinterpret_cast<const char*>(a->name)) + "=" +
               (value ? reinterpret_cast<const char*>(value) : "") + ",";
        xmlFree(value);
    }
    out += ")'";
    // Text and CDATA directly under the element are joined, while text inside child elements is
    // left to their own Describe call. This matches node->text on our side, where the pieces
    // around the children form one string.
    for (xmlNode* c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
    out += "'[";
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out += Describe(c) + " ";
    return out + "]";
}

std::string WithLibxml2(const std::string& text) {
    // XML_PARSE_NOENT replaces entity references by their text, and XML_PARSE_DTDATTR adds the
    // defaults from the DTD. Without them libxml2's tree would keep reference nodes and lack
    // defaulted attributes, and the two descriptions would differ.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr,
                                XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET |
                                    XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // No element name can start with a less-than sign, so this text cannot equal a description of
    // our tree, and a document that libxml2 refuses fails the comparison.
    if (!doc)
        return "<libxml2 error>";
    std::string out = Describe(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return out;
}

// UTF-16 with a byte-order mark, made by iconv.
std::string ToUtf16(const std::string& utf8, bool bigEndian) {
    // With the byte order named in the encoding, iconv writes no mark of its own; the return
    // statement puts it in front.
    iconv_t cd = iconv_open(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8");
    // One UTF-8 byte becomes at most two bytes of UTF-16, so this size lets a single iconv call
    // convert the whole text.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so the difference is the length of the converted
    // text.
    out.resize(out.size() - outLeft);
    return (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + out;
}

// Both parsers have to accept each document here, and the same list feeds the UTF-16 and xmllint
// tests. A new entry must therefore be well-formed, and one that starts with an XML declaration is
// left out of the UTF-16 run.
const char* const kDocuments[] = {
    "<r><a x=\"1\" y='two'>text</a><b/>tail</r>",
    "<r>&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#x20AC;&#128512;</r>",
    "<r a=\"&lt;&amp;lt;\" b=\"x\ty\nz\" c=\"&#9;t\">x<![CDATA[<y> & ]]>z</r>",
    "<!DOCTYPE r [<!ENTITY e \"entity text\"><!ENTITY n \"&e; and &#38;amp;\">]>"
    "<r v=\"&e;\">&e; / &n;<c>&n;</c></r>",
    "<!DOCTYPE r [<!ENTITY a \"A\"><!ENTITY b \"&a;&a;\"><!ENTITY c \"&b;-&b;\">]><r "
    "c=\"&c;\">&c;</r>",
    "<!DOCTYPE r [<!ATTLIST r d CDATA \"dflt\" t NMTOKENS #IMPLIED>"
    "<!ATTLIST c k (x|y) 'y' f CDATA #FIXED 'fixed'>]>"
    "<r t=\"  a   b  \"><c/><c k=\"x\"/></r>",
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- comment -->\n<?pi data?>\n"
    "<\xE8\xAF\xAD\xE8\xA8\x80 \xE5\x90\x8D=\"\xE5\x80\xBC\">\xE6\x96\x87\xE5\xAD\x97</"
    "\xE8\xAF\xAD\xE8\xA8\x80>\n",
    "<r>\n  <item id=\"1\">one</item>\n  <item id=\"2\">two</item>\n  <other/>\n</r>",
};

TEST(XmlOracle, SameTreeAsLibxml2) {
    for (const char* text : kDocuments) {
        Parsed ours(text);
        // An error can leave a partial tree, so the test stops here before comparing.
        ASSERT_EQ(ours.error(), "") << text;
        EXPECT_EQ(Describe(ours.root()), WithLibxml2(text)) << text;
    }
}

TEST(XmlOracle, Utf16InputSameTreeAsLibxml2) {
    for (const char* text : kDocuments) {
        std::string body = text;
        if (body.rfind("<?xml", 0) == 0)
            continue; // a declaration saying utf-8 does not belong in UTF-16 input
        for (bool bigEndian : {false, true}) {
            std::string utf16 = ToUtf16(body, bigEndian);
            // Both parsers get the same bytes, mark included. The length has to travel with the
            // string, because UTF-16 markup is full of zero bytes.
            Parsed ours(utf16);
            ASSERT_EQ(ours.error(), "") << text;
            EXPECT_EQ(Describe(ours.root()), WithLibxml2(utf16)) << text << " big " << bigEndian;
        }
    }
}

// Runs xmllint --noout on a file; true when it is well-formed.
bool XmllintAccepts(const fs::path& file) {
    // The single quotes keep a path with spaces together as one shell argument.
    std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    // A missing xmllint also gives a nonzero status, so it counts as a refusal.
    return std::system(command.c_str()) == 0;
}

// Owns one folder under /tmp for the life of the object. The destructor removes it with its
// contents, also when an ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qel-xml-oracle-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(XmlOracle, WrittenTextIsWellFormedForXmllint) {
    TempFolder temp;
    std::vector<std::string> inputs(std::begin(kDocuments), std::end(kDocuments));
    // Every kept fuzz input that xmllint itself accepts.
    for (auto& entry : fs::directory_iterator(fs::path(QEL_SOURCE_DIR) / "fuzz/corpus/xml"))
        if (XmllintAccepts(entry.path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        }
    // At least one corpus file must have been accepted; otherwise an empty corpus or a missing
    // xmllint would go unnoticed here.
    ASSERT_GT(inputs.size(), std::size(kDocuments));
    int n = 0;
    for (const std::string& input : inputs) {
        Parsed ours(input);
        ASSERT_EQ(ours.error(), "") << input;
        fs::path out = temp.path() / ("out" + std::to_string(n++) + ".xml");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before xmllint opens it.
        std::ofstream(out, std::ios::binary) << ToText(ours.root(), true);
        EXPECT_TRUE(XmllintAccepts(out)) << ToText(ours.root(), true);
    }
}

// Every form and key that the player asks for.
const std::vector<std::pair<const char*, std::vector<const char*>>> kPlayerKeys = {
    {"FORM_MAIN",
     {"WINDOW_TITLE",      "PAGEBUTTON_VIDEO",  "PAGEBUTTON_MAP",    "PAGEBUTTON_ALL",
      "LISTBUTTON_IMPORT", "LISTBUTTON_SEARCH", "TABCOL_FILELIST",   "TABCOL_ALARMLIST",
      "FILELIST_DATE",     "FILELIST_TIME",     "FILELIST_DURATION", "FILELIST_CHNFILE",
      "FILELIST_REMARK",   "GPSLIST_NAME",      "GPSLIST_VALUE",     "GPSLIST_CARID",
      "GPSLIST_GPSLNG",    "GPSLIST_GPSLAT",    "GPSLIST_GPSSPEED",  "STATIC_SPEED",
      "STATIC_VOLUME"}},
    {"FORM_SEARCH",
     {"WINDOW_TITLE", "STATIC_CONDITION", "STATIC_DISK", "STATIC_DATE", "STATIC_STIME",
      "STATIC_ETIME", "STATIC_TYPE", "BUTTON_SELECTALL", "BUTTON_SEARCH", "BUTTON_CANCEL",
      "ALARMTYPE_FDOOR", "ALARMTYPE_RDOOR", "ALARMTYPE_BREAK", "ALARMTYPE_MANUAL"}},
    {"FORM_CONVERTAVI",
     {"WINDOW_TITLE", "STATIC_FILELIST", "STATIC_FILETIME", "STATIC_SELTIME", "STATIC_TOTIME",
      "STATIC_SELAUDIO", "STATIC_PROGRESS", "STATIC_OUTPUTFOLDER", "STATIC_OUTPUTFILE",
      "BUTTON_INSTALLCODEC", "BUTTON_START", "BUTTON_STOP", "BUTTON_CANCEL"}},
    {"FORM_SETUP",
     {"WINDOW_TITLE", "STATIC_SYSPARM", "STATIC_SYSLANG", "STATIC_MAPPARM", "STATIC_GPSTRACK",
      "STATIC_GPSCALIB", "STATIC_FILEASSOC", "BUTTON_OK", "BUTTON_CANCEL"}},
    {"FORM_FORMAT",
     {"WINDOW_TITLE", "STATIC_SELDISK", "STATIC_DISK", "BUTTON_FORMAT", "BUTTON_CANCEL"}},
    {"FORM_WAIT", {"MESSAGE_STOPSCAN", "STATIC_INFO", "BUTTON_CANCEL"}},
};

TEST(ShippedLanguageFiles, AreWellFormedAndHoldEveryKeyThePlayerAsksFor) {
    int files = 0;
    for (auto& entry : fs::directory_iterator(fs::path(QEL_SOURCE_DIR) / "resources/Language")) {
        if (entry.path().extension() != ".lng")
            continue;
        ++files;
        EXPECT_TRUE(XmllintAccepts(entry.path())) << entry.path();
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument stop the line from being read as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Parsed doc(text);
        EXPECT_EQ(doc.error(), "") << entry.path();
        XmlNode* formData = XmlGetPath(doc.root(), "FORM_DATA", -1);
        // Without this stop, a file lacking FORM_DATA would report each key as a separate failure.
        ASSERT_NE(formData, nullptr) << entry.path();
        for (auto& [form, keys] : kPlayerKeys)
            for (const char* key : keys) {
                // XmlGetPath returns null for a null node, so a missing form passes through the
                // outer call and is reported key by key. The -1 ends the path and picks the first
                // element of that name.
                XmlNode* node = XmlGetPath(XmlGetPath(formData, form, -1), key, -1);
                // The key must exist and also have a text that is not empty.
                EXPECT_TRUE(node && *node->text) << entry.path() << " " << form << "/" << key;
            }
    }
    // Guards against a loop that passes because it found nothing to check.
    EXPECT_GE(files, 2);
}

} // namespace
