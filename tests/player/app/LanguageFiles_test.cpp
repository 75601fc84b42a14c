// The language files beside the player: every text of the string table has its entry in each
// file, the English file is English throughout, both files name the same forms and keys, and the
// file list calls its columns what the alarm list (the string table's texts) calls them.
#include "foundations/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

using Texts = std::map<std::string, std::string>; // "FORM/KEY" -> text

Texts ReadLanguageFile(const std::string& name) {
    Texts texts;
    FILE* file = std::fopen((QEL_SOURCE_DIR "/resources/Language/" + name).c_str(), "rb");
    if (!file)
        return texts;
    XmlNode* document = XmlParseFile(file);
    std::fclose(file);
    XmlNode* formData = XmlGetPath(document, "FORM_DATA", -1);
    for (XmlNode* form = formData ? formData->child : nullptr; form; form = form->ordered)
        for (XmlNode* key = form->child; key; key = key->ordered)
            texts.emplace(std::string(form->name) + "/" + key->name, key->text);
    XmlFree(document);
    return texts;
}

// The ids of the player's string table.
std::set<unsigned> StringTableIds() {
    std::set<unsigned> ids;
    std::ifstream in(QEL_SOURCE_DIR "/resources/strings/player.txt");
    const std::regex line(R"(^(\d+)\s+\w+\s+".*"\s*$)");
    std::smatch match;
    for (std::string text; std::getline(in, text);)
        if (std::regex_match(text, match, line))
            ids.insert(unsigned(std::stoul(match[1])));
    return ids;
}

bool HasCjk(const std::string& utf8) {
    // From U+3000 on (CJK, full-width forms) a UTF-8 sequence starts with 0xE3 or higher.
    for (unsigned char c : utf8)
        if (c >= 0xE3)
            return true;
    return false;
}

TEST(LanguageFiles, EveryStringTableTextIsInEachFileAndEnglishIsEnglish) {
    const Texts english = ReadLanguageFile("eng.lng");
    const Texts chinese = ReadLanguageFile("chs.lng");
    ASSERT_FALSE(english.empty());
    ASSERT_FALSE(chinese.empty());
    const std::set<unsigned> ids = StringTableIds();
    ASSERT_GT(ids.size(), 30u);
    for (unsigned id : ids) {
        const std::string key = "FORM_STRINGS/ID_" + std::to_string(id);
        EXPECT_TRUE(english.count(key)) << key;
        EXPECT_TRUE(chinese.count(key)) << key;
    }
    for (const auto& [key, text] : english) {
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_FALSE(HasCjk(text)) << key << ": " << text;
    }
    std::set<std::string> englishKeys, chineseKeys;
    for (const auto& entry : english)
        englishKeys.insert(entry.first);
    for (const auto& entry : chinese)
        chineseKeys.insert(entry.first);
    EXPECT_EQ(englishKeys, chineseKeys);
    EXPECT_EQ(english.at("FORM_LANGUAGE/LOCALE"), "en");
    EXPECT_EQ(chinese.at("FORM_LANGUAGE/LOCALE"), "zh_CN");
}

// The file list's titles are the language form's, the alarm list's the string table's: one column
// has one name in both lists.
TEST(LanguageFiles, BothRecordListsNameTheirColumnsAlike) {
    const struct {
        const char* fileList;
        unsigned stringId;
    } columns[] = {
        {"FILELIST_DATE", 31001},    {"FILELIST_TIME", 31002},   {"FILELIST_DURATION", 31003},
        {"FILELIST_CHNFILE", 31004}, {"FILELIST_REMARK", 31005},
    };
    for (const char* name : {"eng.lng", "chs.lng"}) {
        const Texts texts = ReadLanguageFile(name);
        ASSERT_FALSE(texts.empty()) << name;
        for (const auto& c : columns)
            EXPECT_EQ(texts.at(std::string("FORM_MAIN/") + c.fileList),
                      texts.at("FORM_STRINGS/ID_" + std::to_string(c.stringId)))
                << name << " " << c.fileList;
    }
}

} // namespace
