/*
 * Checks a FindFirstFile-style directory search against real folders on disk. A fixture fills a
 * temporary folder with names that differ in case, leading dots and extension, plus a read-only
 * file, a subdirectory and a symbolic link. A helper runs a search from start to close and returns
 * the entries in arrival order, and the tests compare those with fixed lists or with the find
 * utility. Last-error values are read straight after the call that failed, because a later call
 * may replace them.
 */
#include "temp_folder.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::TempFolder;

// A copy of the fields the tests compare. The search refills one WIN32_FIND_DATAW for each entry,
// so values must be taken out before the next step.
struct Listed {
    std::wstring name;
    DWORD attributes;
    uint64_t size;
    FILETIME write;
};

// Runs one search to its end. If it cannot start, the list is empty and the last error goes to
// error; after a successful start error is left untouched, so it tells nothing then.
std::vector<Listed> List(const std::wstring& pattern, DWORD* error = nullptr) {
    std::vector<Listed> out;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return out;
    }
    // FindFirstFileW has already delivered an entry, so the body runs before the first
    // FindNextFileW; a plain while loop would lose that entry.
    do {
        // The high half of the size is widened to 64 bits before the shift, as shifting a 32-bit
        // value by 32 is undefined.
        out.push_back({data.cFileName, data.dwFileAttributes,
                       (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                       data.ftLastWriteTime});
    } while (FindNextFileW(h, &data));
    // FindNextFileW returns FALSE both at the end and on failure, and the last error tells them
    // apart. It is read before FindClose can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return out;
}

std::vector<std::wstring> Names(const std::vector<Listed>& listed) {
    std::vector<std::wstring> names;
    for (const Listed& l : listed)
        names.push_back(l.name);
    return names;
}

class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.WriteFile("Beta.LNG", "12345");
        dir.WriteFile("alpha.lng", "1");
        dir.WriteFile("readme", "");
        dir.WriteFile(".hidden", "hh");
        // Begins like ".." but is an ordinary file, so a search that recognises the parent entry
        // by its prefix alone would treat it wrongly.
        dir.WriteFile("..x", "");
        ASSERT_EQ(::mkdir((dir / "sub.d").c_str(), 0755), 0);
        // The target is relative to the folder holding the link, so it resolves to the directory
        // made just above.
        ASSERT_EQ(::symlink("sub.d", (dir / "link").c_str()), 0);
        ASSERT_EQ(::chmod((dir / "readme").c_str(), 0444), 0);
    }
    TempFolder dir;
};

TEST_F(FindTest, ListsDotsFirstThenNamesCaseInsensitively) {
    const auto listed = List(dir.wide() + L"/*");
    // "..x" precedes ".hidden" because '.' sorts before 'h'. "alpha.lng" precedes "Beta.LNG" only
    // when case is ignored, since 'B' is 0x42 and 'a' is 0x61.
    const std::vector<std::wstring> expected = {
        L".", L"..", L"..x", L".hidden", L"alpha.lng", L"Beta.LNG", L"link", L"readme", L"sub.d"};
    EXPECT_EQ(Names(listed), expected);
    EXPECT_EQ(Names(List(dir.wide() + L"\\*.*")), expected); // "*.*" is everything
}

TEST_F(FindTest, PatternsSelectCaseInsensitively) {
    EXPECT_EQ(Names(List(dir.wide() + L"/*.lng")),
              (std::vector<std::wstring>{L"alpha.lng", L"Beta.LNG"}));
    // A pattern without wildcards still ignores case, and the name comes back as stored on disk,
    // not as typed.
    EXPECT_EQ(Names(List(dir.wide() + L"/BETA.lng")), (std::vector<std::wstring>{L"Beta.LNG"}));
    // "*." is the names without an extension, which includes "." and "..".
    EXPECT_EQ(Names(List(dir.wide() + L"/*.")),
              (std::vector<std::wstring>{L".", L"..", L"link", L"readme"}));
    EXPECT_EQ(Names(List(dir.wide() + L"/?eta.*")), (std::vector<std::wstring>{L"Beta.LNG"}));
}

TEST_F(FindTest, AttributesAndSizes) {
    std::map<std::wstring, Listed> byName;
    // Indexing the map with a name that was not listed creates a zeroed entry, so a missing file
    // shows up below as a wrong attribute value.
    for (const Listed& l : List(dir.wide() + L"/*"))
        byName[l.name] = l;
    EXPECT_EQ(byName[L"."].attributes, FILE_ATTRIBUTE_DIRECTORY);
    // The parent lies outside the fixture's control, so just the directory bit is compared.
    EXPECT_EQ(byName[L".."].attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(byName[L"sub.d"].attributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(byName[L"alpha.lng"].attributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(byName[L"Beta.LNG"].size, 5u);
    EXPECT_EQ(byName[L".hidden"].attributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(byName[L"..x"].attributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(byName[L"link"].attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(byName[L"readme"].attributes, FILE_ATTRIBUTE_READONLY);
}

// The outside view of the same folder: names, sizes and modification times from find(1).
TEST_F(FindTest, AgreesWithFindUtility) {
    // "-type f" leaves out the subdirectory and the link, and %T@ prints the modification time as
    // seconds since 1970 with a fraction.
    const std::string cmd =
        "find '" + dir.path() + "' -mindepth 1 -maxdepth 1 -type f -printf '%f %s %T@\\n'";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::pair<uint64_t, double>> outside;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // Extraction splits at white space, which works because no fixture name contains a space.
        std::istringstream in(line);
        std::string name;
        uint64_t size;
        double mtime;
        in >> name >> size >> mtime;
        outside[name] = {size, mtime};
    }
    ::pclose(pipe);
    ASSERT_EQ(outside.size(), 5u);
    for (const Listed& l : List(dir.wide() + L"/*")) {
        // Skips ".", "..", "sub.d" and also "link", which carries the directory bit of its target;
        // find did not print these either.
        if (l.attributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const auto it = outside.find(plat::Utf8Path(l.name));
        ASSERT_NE(it, outside.end()) << plat::Utf8Path(l.name);
        EXPECT_EQ(l.size, it->second.first);
        // FILETIME counts 100 ns steps from 1601. Dividing by 1e7 gives seconds, and 11644473600
        // is the number of seconds from 1601 to 1970.
        const double ours =
            static_cast<double>((static_cast<uint64_t>(l.write.dwHighDateTime) << 32) |
                                l.write.dwLowDateTime) /
                1e7 -
            11644473600.0;
        // The tick count is too large for a double to hold exactly, so the times are compared to
        // within a millisecond.
        EXPECT_NEAR(ours, it->second.second, 1e-3);
    }
}

TEST_F(FindTest, NothingFoundAndMissingFolder) {
    DWORD error = 0;
    EXPECT_TRUE(List(dir.wide() + L"/*.xyz", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(List(dir.wide() + L"/nope/*", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // With nothing after the slash there is no name to match, which is reported as a missing file
    // although the folder exists.
    EXPECT_TRUE(List(dir.wide() + L"/", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FindTest, NarrowFormsListTheSame) {
    WIN32_FIND_DATAA data;
    const std::string pattern = dir.path() + "\\*.lng";
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "alpha.lng");
    EXPECT_EQ(data.nFileSizeLow, 1u);
    ASSERT_TRUE(FindNextFileA(h, &data));
    EXPECT_STREQ(data.cFileName, "Beta.LNG");
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
}

TEST(Find, UndecodableNamesRoundTrip) {
    TempFolder dir;
    // The byte 0xFF never occurs in valid UTF-8, so the wide name needs some form that can be
    // turned back into the same byte.
    dir.WriteFile("bad\xff.bin", "z");
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((dir.wide() + L"/*.bin").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    // The entry is still readable after the close because data belongs to the caller, not to the
    // search handle.
    const std::wstring full = dir.wide() + L"/" + data.cFileName;
    EXPECT_TRUE(PathFileExistsW(full.c_str()));
    EXPECT_TRUE(DeleteFileW(full.c_str()));
}

TEST(Find, CloseRefusesOtherHandles) {
    EXPECT_FALSE(FindClose(nullptr));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

} // namespace
