// The language manager: choosing the file through the settings store, reading it (UTF-8 or
// UTF-16, CR LF line ends), looking texts up by form and key, and the compiled-in string table
// (tests/foundations/strings/language_test.txt).
#include "foundations/LanguageMgr.h"

#include "language_test_strings.h"

#include <platform/registry.h>
#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds from the allocator (the sanitizer's allocator replaces malloc's).
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // On glibc this counts the space in use inside malloc's arenas. Blocks served directly by mmap
    // are reported in hblkhd and are not part of this number.
    return mallinfo2().uordblks;
#endif
}

// Gives each test a directory tree of its own, with the settings store and the program directory
// both redirected into it, and a fresh manager instance. Load is left to the tests, because the
// files and settings it reads have to be written first.
class LanguageMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/qel-language-XXXXXX";
        // A failure here leaves SetUp with mgr_ still null, and TearDown runs all the same.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "program" / "Language");
        plat::SetSettingsRootForTesting((root_ / "settings").string());
        CLanguageMgr::SetProgramDirectoryForTesting(Wide((root_ / "program").string() + "/"));
        CSingleton<CLanguageMgr>::CreateInstance();
        mgr_ = CSingleton<CLanguageMgr>::GetInstance();
    }
    void TearDown() override {
        // Null when SetUp stopped early, or when a test destroyed the instance itself and cleared
        // the pointer.
        if (mgr_)
            mgr_->Unload();
        // Also runs after a test that has already destroyed its instance, so a call with no
        // instance present has to be harmless.
        CSingleton<CLanguageMgr>::DestroyInstance();
        CLanguageMgr::SetProgramDirectoryForTesting(CString());
        plat::SetSettingsRootForTesting("");
        fs::remove_all(root_);
    }

    static CString Wide(const std::string& utf8) { return CString(plat::Utf8ToWide(utf8).c_str()); }

    // Writes the bytes under the test's root, replacing a file already there, and returns the full
    // path for use as a setting. Binary mode and the string's own length keep CR LF pairs and the
    // zero bytes of UTF-16 text unchanged. The stream is a temporary, so the file is closed before
    // the path is returned.
    fs::path Write(const std::string& relative, const std::string& bytes) {
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void WriteDefault(const std::string& bytes) { Write("program/Language/chs.lng", bytes); }

    // Stores the setting with the given registry type. For REG_DWORD the text is ignored and the
    // number 1 is stored. The ASSERT leaves only this helper, so a calling test would carry on
    // after a failure here.
    void SetLanguageSetting(const std::wstring& value, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (type == REG_DWORD) {
            DWORD number = 1;
            RegSetValueExW(key, L"Language", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number),
                           sizeof number);
        } else {
            // The size is in bytes and includes the terminating null: a 10-character path gives 11
            // * sizeof(wchar_t), which is 44 where wchar_t has four bytes.
            RegSetValueExW(key, L"Language", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
    }

    // The marker default lets a test tell a missing text from one that is present but empty.
    std::wstring Get(const char* form, const char* key, const wchar_t* def = L"<default>") {
        return std::wstring(mgr_->GetString(form, key, def).GetString());
    }

    fs::path root_;
    CLanguageMgr* mgr_ = nullptr;
};

// Holds one case per lookup rule: a multi-byte text, an empty element, an entity, and two
// FORM_WAIT forms of which only the second has BUTTON_CANCEL.
const char kChinese[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<LANGUAGE>\n"
                        "  <FORM_DATA>\n"
                        "    <FORM_MAIN>\n"
                        "      <WINDOW_TITLE>\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8</WINDOW_TITLE>\n"
                        "      <STATIC_SPEED></STATIC_SPEED>\n"
                        "      <STATIC_VOLUME>A &amp; B</STATIC_VOLUME>\n"
                        "    </FORM_MAIN>\n"
                        "    <FORM_WAIT><STATIC_INFO>first</STATIC_INFO></FORM_WAIT>\n"
                        "    <FORM_WAIT><STATIC_INFO>second</STATIC_INFO>"
                        "<BUTTON_CANCEL>x</BUTTON_CANCEL></FORM_WAIT>\n"
                        "  </FORM_DATA>\n"
                        "</LANGUAGE>\n";

TEST_F(LanguageMgrTest, InstanceExistsOnlyBetweenCreateAndDestroy) {
    CSingleton<CLanguageMgr>::DestroyInstance();
    EXPECT_EQ(CSingleton<CLanguageMgr>::GetInstance(), nullptr);
    CSingleton<CLanguageMgr>::CreateInstance();
    // The pointer taken in SetUp died with the old instance, and TearDown will use mgr_, so it
    // must be fetched again.
    mgr_ = CSingleton<CLanguageMgr>::GetInstance();
    ASSERT_NE(mgr_, nullptr);
    EXPECT_EQ(mgr_->GetDocument(), nullptr);
    EXPECT_EQ(mgr_->GetFormData(), nullptr);
}

TEST_F(LanguageMgrTest, WithoutAnyFileEveryLookupGivesItsDefault) {
    EXPECT_FALSE(mgr_->Load());
    EXPECT_EQ(Get("FORM_MAIN", "WINDOW_TITLE", L"TOSKPlayer"), L"TOSKPlayer");
    EXPECT_EQ(Get("FORM_SETUP", "BUTTON_OK", L"OK"), L"OK");
}

TEST_F(LanguageMgrTest, LooksUpTextsByFormAndKey) {
    WriteDefault(kChinese);
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("FORM_MAIN", "WINDOW_TITLE"), L"\u64AD\u653E\u5668");
    EXPECT_EQ(Get("FORM_MAIN", "STATIC_SPEED"), L""); // present but empty: not the default
    EXPECT_EQ(Get("FORM_MAIN", "STATIC_VOLUME"), L"A & B");
    EXPECT_EQ(Get("FORM_MAIN", "NO_SUCH_KEY"), L"<default>");
    EXPECT_EQ(Get("FORM_NONE", "WINDOW_TITLE"), L"<default>");
    // Of two forms with one name only the first is consulted.
    EXPECT_EQ(Get("FORM_WAIT", "STATIC_INFO"), L"first");
    EXPECT_EQ(Get("FORM_WAIT", "BUTTON_CANCEL"), L"<default>");
    EXPECT_STREQ(mgr_->GetFormData()->name, "FORM_DATA");
    // This overload takes two further numbers. With 1 and 2 the default comes back although the
    // key exists in the file.
    EXPECT_EQ(std::wstring(mgr_->GetString("FORM_MAIN", "WINDOW_TITLE", 1, 2, L"kept").GetString()),
              L"kept");
}

TEST_F(LanguageMgrTest, UnloadBringsBackTheDefaults) {
    WriteDefault(kChinese);
    ASSERT_TRUE(mgr_->Load());
    mgr_->Unload();
    EXPECT_EQ(mgr_->GetDocument(), nullptr);
    EXPECT_EQ(Get("FORM_MAIN", "WINDOW_TITLE"), L"<default>");
    mgr_->Unload(); // twice is harmless
}

TEST_F(LanguageMgrTest, DestroyingTheInstanceWithoutUnloadFreesTheDocument) {
    // A file of a few MiB, so what is left behind stands out from the allocator's own changes.
    std::string big = "<L><FORM_DATA><F>";
    // With five-digit numbers an entry takes 81 bytes, and the whole text comes to about 3.2
    // million bytes.
    for (int i = 0; i < 40000; ++i)
        big +=
            "<K" + std::to_string(i) + ">" + std::string(64, 'x') + "</K" + std::to_string(i) + ">";
    big += "</F></FORM_DATA></L>";
    WriteDefault(big);
    ASSERT_TRUE(mgr_->Load()); // the first read settles the settings store's own allocations
    mgr_->Unload();
    // Taken with the document unloaded but the text in big still held, so big weighs equally in
    // both later comparisons.
    const size_t before = AllocatedBytes();
    CSingleton<CLanguageMgr>::DestroyInstance();
    CSingleton<CLanguageMgr>::CreateInstance();
    mgr_ = CSingleton<CLanguageMgr>::GetInstance();
    ASSERT_TRUE(mgr_->Load());
    // Shows that the count really sees the loaded document; without this the final check could
    // pass while measuring nothing.
    EXPECT_GT(AllocatedBytes(), before + big.size());
    CSingleton<CLanguageMgr>::DestroyInstance(); // no Unload, as after a failed start
    mgr_ = nullptr;
    // The 64 KiB of slack is about 2% of the file's size, so a document left behind could not hide
    // in it.
    EXPECT_LT(AllocatedBytes(), before + 64 * 1024);
}

// The default file exists too and has a different title, so reading "Player" proves that the
// setting was preferred.
TEST_F(LanguageMgrTest, SettingNamesTheFile) {
    WriteDefault(kChinese);
    fs::path english = Write("elsewhere/eng.lng", "<L><FORM_DATA><FORM_MAIN><WINDOW_TITLE>Player"
                                                  "</WINDOW_TITLE></FORM_MAIN></FORM_DATA></L>");
    SetLanguageSetting(plat::Utf8ToWide(english.string()));
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("FORM_MAIN", "WINDOW_TITLE"), L"Player");
}

TEST_F(LanguageMgrTest, ExpandableStringSettingIsTakenAsItStands) {
    // No default file is written here, so Load can succeed only through the setting.
    fs::path english = Write("eng.lng", "<L><FORM_DATA><F><K>expand</K></F></FORM_DATA></L>");
    SetLanguageSetting(plat::Utf8ToWide(english.string()), REG_EXPAND_SZ);
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("F", "K"), L"expand");
}

TEST_F(LanguageMgrTest, SettingNamingAMissingFileFallsBackToTheDefault) {
    WriteDefault(kChinese);
    SetLanguageSetting(L"C:\\Program Files\\TOSKPlayer\\Language\\eng.lng");
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("FORM_WAIT", "STATIC_INFO"), L"first");
}

TEST_F(LanguageMgrTest, SettingOfAnotherTypeIsIgnored) {
    WriteDefault(kChinese);
    SetLanguageSetting(L"", REG_DWORD);
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("FORM_WAIT", "STATIC_INFO"), L"first");
}

TEST_F(LanguageMgrTest, CrLfLineEndsBecomeLineFeeds) {
    WriteDefault(
        "<L>\r\n<FORM_DATA><F><K>line one\r\nline two\rend</K></F></FORM_DATA>\r\n</L>\r\n");
    ASSERT_TRUE(mgr_->Load());
    // Only the CR LF pair is collapsed; the lone CR before "end" stays.
    EXPECT_EQ(Get("F", "K"), L"line one\nline two\rend");
}

// Encodes the text as UTF-16, low byte first, behind the byte order mark FF FE. It expects wchar_t
// to hold a whole code point, as it does on Linux.
std::string Utf16Le(const std::wstring& text) {
    std::string out = "\xFF\xFE";
    for (wchar_t c : text) {
        uint32_t u = static_cast<uint32_t>(c);
        auto unit = [&](uint32_t v) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>(v >> 8);
        };
        // Code points above the 16-bit range become a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600; its upper bits 0x3D give D83D and its low ten bits 0x200 give DE00, written as
        // 3D D8 00 DE.
        if (u >= 0x10000) {
            u -= 0x10000;
            unit(0xD800 | (u >> 10));
            unit(0xDC00 | (u & 0x3FF));
        } else {
            unit(u);
        }
    }
    return out;
}

TEST_F(LanguageMgrTest, Utf16FileWithByteOrderMarkIsRead) {
    // In this encoding a line end is 0D 00 0A 00, so the pair can be recognised only in whole
    // units, not as adjacent bytes 0D 0A.
    WriteDefault(Utf16Le(L"<L>\r\n<FORM_DATA><F><K>\u64AD\u653E\r\n\U0001F600</K></F></FORM_DATA>"
                         L"</L>\r\n"));
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("F", "K"), L"\u64AD\u653E\n\U0001F600");
}

TEST_F(LanguageMgrTest, MalformedFileKeepsWhatWasReadBeforeTheError) {
    // The end tag X does not match the open B. A is complete by then, while C comes after the
    // error and is never stored. Load still reports success, and the error is available from the
    // document.
    WriteDefault("<L><FORM_DATA><F><A>a</A><B>b</X><C>c</C></F></FORM_DATA></L>");
    EXPECT_TRUE(mgr_->Load());
    EXPECT_NE(std::string(XmlError(mgr_->GetDocument())), "");
    EXPECT_EQ(Get("F", "A"), L"a");
    EXPECT_EQ(Get("F", "C"), L"<default>");
}

TEST_F(LanguageMgrTest, FileWithoutFormDataLoadsButGivesDefaults) {
    // The form sits directly under the root, where lookups do not search, so its key is not found
    // even though the file parsed.
    WriteDefault("<L><F><K>x</K></F></L>");
    EXPECT_TRUE(mgr_->Load());
    EXPECT_EQ(mgr_->GetFormData(), nullptr);
    EXPECT_EQ(Get("F", "K"), L"<default>");
}

TEST_F(LanguageMgrTest, EmptyFileStillGivesADocument) {
    // A file of zero bytes counts as found, unlike a missing one, for which Load returns false.
    WriteDefault("");
    EXPECT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("F", "K"), L"<default>");
}

TEST_F(LanguageMgrTest, ReloadReplacesTheDocument) {
    WriteDefault("<L><FORM_DATA><F><K>one</K></F></FORM_DATA></L>");
    ASSERT_TRUE(mgr_->Load());
    WriteDefault("<L><FORM_DATA><F><K>two</K></F></FORM_DATA></L>");
    // Loaded again with no Unload in between, so Load itself has to replace the earlier document.
    ASSERT_TRUE(mgr_->Load());
    EXPECT_EQ(Get("F", "K"), L"two");
}

// The loaded language file replaces string-table texts it names; the others, and all of them
// once it is unloaded, come from the table.
TEST_F(LanguageMgrTest, LanguageFileTextsReplaceStringTableTexts) {
    // A table text is overridden by the key ID_ plus its decimal id in the form FORM_STRINGS, so
    // ID_7 stands for IDS_SEVEN. Its empty element replaces the table's text with an empty one and
    // does not fall back to the table.
    WriteDefault("<L><FORM_DATA><FORM_STRINGS><ID_100>Bonjour</ID_100><ID_7></ID_7>"
                 "</FORM_STRINGS></FORM_DATA></L>");
    ASSERT_TRUE(mgr_->Load());
    const struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {IDS_HELLO, L"Bonjour"},
        {IDS_SEVEN, L""}, // present and empty
        {IDS_SELECT_FOLDER, L"\u8BF7\u9009\u62E9\u6587\u4EF6\u5939"},
        {101, L""},
    };
    // The id is streamed into the message so that a failure names its case.
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(CLanguageMgr::LoadResString(c.id).GetString()), c.text) << c.id;
    mgr_->Unload();
    EXPECT_EQ(std::wstring(CLanguageMgr::LoadResString(IDS_HELLO).GetString()), L"Hello");
}

TEST(LanguageMgrStrings, LoadResStringReadsTheCompiledInTable) {
    EXPECT_EQ(std::wstring(CLanguageMgr::LoadResString(IDS_HELLO).GetString()), L"Hello");
    EXPECT_EQ(std::wstring(CLanguageMgr::LoadResString(IDS_SELECT_FOLDER).GetString()),
              L"\u8BF7\u9009\u62E9\u6587\u4EF6\u5939");
    EXPECT_EQ(std::wstring(CLanguageMgr::LoadResString(IDS_SEVEN).GetString()),
              L"seven; with \"quotes\" and a\nline");
    // The override test spells this id out in its key ID_7, so the two must stay in step.
    EXPECT_EQ(IDS_SEVEN, 7u);
}

TEST(LanguageMgrStrings, MissingIdGivesEmptyText) {
    EXPECT_TRUE(CLanguageMgr::LoadResString(101).IsEmpty());
    EXPECT_TRUE(CLanguageMgr::LoadResString(0).IsEmpty());
}

TEST(LanguageMgrStrings, CStringLoadsFromTheSameTable) {
    CString text;
    EXPECT_TRUE(text.LoadString(IDS_HELLO));
    EXPECT_EQ(std::wstring(text.GetString()), L"Hello");
    // LoadString reports a missing id through its result, whereas LoadResString just returns empty
    // text.
    EXPECT_FALSE(text.LoadString(101));
}

} // namespace
