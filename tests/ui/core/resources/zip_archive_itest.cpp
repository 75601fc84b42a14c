// The skin archive against archives written by Info-ZIP zip and Python's zipfile: each entry reads
// back byte for byte as `unzip -p` gives it, and every damaged or unsupported archive is refused.
#include "ui/core/resources/DxZipArchive.h"

#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace ZeDiruvu;
namespace fs = std::filesystem;

namespace {

// Checks the archive reader against zip files that a Python script writes into a temporary folder
// once for the whole suite. The script also writes tab-separated tables, and most tests walk such
// a table row by row: the first column names the archive, the second the entry, and in the
// manifest the third names a file with the expected bytes. Where a call should fail, the tests
// also look at GetLastError, which has to be read before another call can change it.
std::vector<BYTE> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
}

// Splits each line at its tabs. A file that cannot be opened gives no rows instead of an error,
// which is why tests demand a minimum number of rows before they loop. A blank line would give a
// row without fields, and the callers index row[0] unchecked, so the tables must not contain one.
std::vector<std::vector<std::string>> ReadTable(const fs::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

class ZipArchiveFixtures : public testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share the folder and should leave
    // its files unchanged.
    static void SetUpTestSuite() {
        char folder[] = "/tmp/uires-zip-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        // The single quotes keep paths with spaces in one piece for the shell. The macro has to
        // expand to a string literal, since it is joined to its neighbours at compile time.
        std::string command = "python3 '" QEL_SOURCE_DIR
                              "/tests/ui/core/resources/make_zip_fixtures.py' '" +
                              s_folder.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    static std::wstring PathOf(const std::string& name) {
        return plat::Utf8ToWide((s_folder / name).string());
    }

    // Static because the suite set-up runs without a test object; inline so that the class needs
    // no separate definition.
    static inline fs::path s_folder;
};

TEST_F(ZipArchiveFixtures, EveryEntryReadsAsUnzipGivesIt) {
    auto rows = ReadTable(s_folder / "manifest.txt");
    ASSERT_GE(rows.size(), 13u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        CDxZipArchive archive;
        ASSERT_TRUE(archive.Open(PathOf(row[0]).c_str()));
        std::wstring name = plat::Utf8ToWide(row[1]);
        std::vector<BYTE> expect = ReadFileBytes(s_folder / row[2]);
        ASSERT_EQ(archive.GetEntrySize(name.c_str()), expect.size());
        // The extra byte keeps data() non-null even for an empty entry, and pop_back removes it
        // before the comparison. The 0xEE filling makes bytes that were not written show up as a
        // difference.
        std::vector<BYTE> got(expect.size() + 1, 0xEE);
        ASSERT_TRUE(archive.ReadEntry(name.c_str(), got.data(), static_cast<DWORD>(expect.size())));
        got.pop_back();
        EXPECT_TRUE(got == expect);
    }
}

TEST_F(ZipArchiveFixtures, DamagedDataIsRefusedEntryByEntry) {
    for (const auto& row : ReadTable(s_folder / "manifest.txt")) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        CDxZipArchive archive;
        // The damage sits in the entry data, so the archive still opens and the failure has to
        // come from the single entry.
        ASSERT_TRUE(archive.Open(PathOf(row[0] + ".damaged").c_str()));
        std::wstring name = plat::Utf8ToWide(row[1]);
        DWORD size = archive.GetEntrySize(name.c_str());
        CDxMemBuffer entry;
        BOOL read = archive.ExtractEntry(name.c_str(), entry);
        // An empty entry has no data byte to damage (the tools store it without data).
        if (size == 0) {
            EXPECT_TRUE(read);
        } else {
            EXPECT_FALSE(read);
            // A failed extraction must not hand out partial data: the buffer stays invalid.
            EXPECT_FALSE(entry.IsValid());
            // Either error is right: damaged data may fail to decompress, or decompress to wrong
            // bytes that only the checksum catches.
            EXPECT_TRUE(GetLastError() == ERROR_CRC || GetLastError() == ERROR_INVALID_DATA)
                << GetLastError();
        }
    }
}

TEST_F(ZipArchiveFixtures, MalformedArchivesDoNotOpen) {
    auto rows = ReadTable(s_folder / "refused.txt");
    ASSERT_GE(rows.size(), 7u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        CDxZipArchive archive;
        EXPECT_FALSE(archive.Open(PathOf(row[0]).c_str()));
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    }
}

TEST_F(ZipArchiveFixtures, UnsupportedOrBrokenEntriesDoNotRead) {
    auto rows = ReadTable(s_folder / "unreadable.txt");
    ASSERT_GE(rows.size(), 11u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        CDxZipArchive archive;
        ASSERT_TRUE(archive.Open(PathOf(row[0]).c_str()));
        std::wstring name = plat::Utf8ToWide(row[1]);
        // The entry is found and has a size; only reading it fails. The last check rules out the
        // 8192-byte buffer as the cause.
        EXPECT_NE(archive.GetEntrySize(name.c_str()), 0u);
        std::vector<BYTE> buffer(8192);
        EXPECT_FALSE(archive.ReadEntry(name.c_str(), buffer.data(), 8192));
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
}

TEST_F(ZipArchiveFixtures, EmptyArchiveOpensAndFindsNothing) {
    CDxZipArchive archive;
    ASSERT_TRUE(archive.Open(PathOf("empty.zip").c_str()));
    EXPECT_EQ(archive.GetEntryCount(), 0);
    EXPECT_EQ(archive.GetEntrySize(L"string.xml"), 0u);
    BYTE byte;
    // Size 0 stands for both a missing and an empty entry; ReadEntry tells them apart, since it
    // fails only for the missing one.
    EXPECT_FALSE(archive.ReadEntry(L"string.xml", &byte, 1));
}

TEST_F(ZipArchiveFixtures, LookupRules) {
    CDxZipArchive archive;
    ASSERT_TRUE(archive.Open(PathOf("deflated.zip").c_str()));
    // Names are matched without regard to case, but folders must be separated by a backslash, a
    // trailing space counts, and a folder alone is not an entry.
    struct Case {
        const wchar_t* name;
        bool found;
    } cases[] = {
        {L"layout\\mainframe.xml", true},
        {L"LAYOUT\\MainFrame.XML", true},
        {L"layout/mainframe.xml", false},
        {L"STRING.XML", true},
        {L"", false},
        {L"layout", false},
        {L"layout\\mainframe.xml ", false},
        {L"\u4e2d\u6587.TXT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.name));
        // Size 0 also means "not found", so the rows marked true must name entries that are not
        // empty.
        EXPECT_EQ(archive.GetEntrySize(c.name) != 0, c.found);
    }
    // 300 characters is more than MAX_PATH (260); such a name must simply not be found.
    std::wstring longName(300, L'a');
    EXPECT_EQ(archive.GetEntrySize(longName.c_str()), 0u);
}

TEST_F(ZipArchiveFixtures, CapacityMustHoldTheWholeEntry) {
    CDxZipArchive archive;
    ASSERT_TRUE(archive.Open(PathOf("stored.zip").c_str()));
    DWORD size = archive.GetEntrySize(L"string.xml");
    ASSERT_GT(size, 0u);
    std::vector<BYTE> buffer(size);
    EXPECT_TRUE(archive.ReadEntry(L"string.xml", buffer.data(), size));
    // Clears the old code, so that the value checked below comes from the failing read.
    SetLastError(0);
    EXPECT_FALSE(archive.ReadEntry(L"string.xml", buffer.data(), size - 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A zero-length entry is there, with size 0.
    EXPECT_EQ(archive.GetEntrySize(L"empty.txt"), 0u);
    EXPECT_TRUE(archive.ReadEntry(L"empty.txt", buffer.data(), 0));
}

// After a failed Open the state depends on how far it got, so a caller that switches archives has
// to ask IsOpen before using the object again.
TEST_F(ZipArchiveFixtures, FailedOpenKeepsOrClosesAsDocumented) {
    CDxZipArchive archive;
    ASSERT_TRUE(archive.Open(PathOf("stored.zip").c_str()));
    // A file that cannot be opened leaves the open archive as it was.
    EXPECT_FALSE(archive.Open(PathOf("missing.zip").c_str()));
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_NE(archive.GetEntrySize(L"string.xml"), 0u);
    // A file that opens but is no archive leaves it closed.
    EXPECT_FALSE(archive.Open(PathOf("comment.zip").c_str()));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetEntryCount(), 0);
}

TEST_F(ZipArchiveFixtures, MemoryArchiveReadsLikeTheFile) {
    std::vector<BYTE> bytes = ReadFileBytes(s_folder / "deflated.zip");
    CDxZipArchive fromMemory, fromFile;
    ASSERT_TRUE(fromMemory.OpenFromMemory(bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(fromFile.Open(PathOf("deflated.zip").c_str()));
    ASSERT_EQ(fromMemory.GetEntryCount(), fromFile.GetEntryCount());
    for (int i = 0; i < fromFile.GetEntryCount(); ++i) {
        CDxMemBuffer a, b;
        EXPECT_EQ(fromMemory.GetEntryName(i), fromFile.GetEntryName(i));
        ASSERT_EQ(fromMemory.ExtractEntry(i, a), fromFile.ExtractEntry(i, b));
        // The sizes must agree first, because memcmp reads a.GetSize() bytes from both buffers.
        ASSERT_EQ(a.GetSize(), b.GetSize());
        EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), a.GetSize()), 0);
    }
}

} // namespace
