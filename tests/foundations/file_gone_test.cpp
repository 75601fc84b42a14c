/*
 * Checks IsFileGone against a table of situations, each built on disk in its own temporary folder.
 * What counts is whether something can be reached at the path: content, read permission and kind
 * do not matter, while a missing parent or a dangling link means gone. A path that names nothing,
 * null or empty, is not reported as gone.
 */
#include "foundations/FileGone.h"
#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <platform/files.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// What is at a path, and whether the file counts as gone there.
TEST(FileGone, TellsAFileNoLongerThereFromOneThatIsThere) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> make; // makes what is at dir/"rec.h264"
        // Differs from rec.h264 where a folder above the file is what is missing or is itself a
        // file.
        const char* path;                              // looked at, below dir
        BOOL gone;
    };
    const Case cases[] = {
        {"a recording", [](const fs::path& d) { std::ofstream(d / "rec.h264") << "rec"; },
         "rec.h264", FALSE},
        {"a file that is no recording",
         [](const fs::path& d) { std::ofstream(d / "rec.h264") << "x"; }, "rec.h264", FALSE},
        {"an empty file", [](const fs::path& d) { std::ofstream(d / "rec.h264"); }, "rec.h264",
         FALSE},
        {"a file no one may read",
         [](const fs::path& d) {
             // Mode 0 takes away reading the file, not its entry in the folder, so it still counts
             // as there.
             std::ofstream(d / "rec.h264") << "rec";
             ::chmod((d / "rec.h264").c_str(), 0);
         },
         "rec.h264", FALSE},
        {"a folder in its place", [](const fs::path& d) { fs::create_directory(d / "rec.h264"); },
         "rec.h264", FALSE},
        {"a link to a recording",
         [](const fs::path& d) {
             std::ofstream(d / "target.h264") << "rec";
             // The link is followed: this one leads to a file and counts as there, while the one
             // in the last case leads nowhere and counts as gone.
             fs::create_symlink(d / "target.h264", d / "rec.h264");
         },
         "rec.h264", FALSE},
        {"deleted",
         [](const fs::path& d) {
             std::ofstream(d / "rec.h264") << "rec";
             fs::remove(d / "rec.h264");
         },
         "rec.h264", TRUE},
        {"moved away",
         [](const fs::path& d) {
             std::ofstream(d / "rec.h264") << "rec";
             fs::create_directory(d / "elsewhere");
             fs::rename(d / "rec.h264", d / "elsewhere" / "rec.h264");
         },
         "rec.h264", TRUE},
        {"its folder gone", [](const fs::path&) {}, "card/2013/rec.h264", TRUE},
        {"below a file", [](const fs::path& d) { std::ofstream(d / "card") << "x"; },
         "card/rec.h264", TRUE},
        {"a link whose target is gone",
         [](const fs::path& d) { fs::create_symlink(d / "target.h264", d / "rec.h264"); },
         "rec.h264", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that nothing made by an earlier one is found at the path.
        TempFolder dir;
        c.make(dir.path());
        const std::wstring path = plat::WidePathFromUtf8(dir / c.path);
        EXPECT_EQ(IsFileGone(path.c_str()), c.gone);
    }
    EXPECT_FALSE(IsFileGone(nullptr));
    EXPECT_FALSE(IsFileGone(L""));
}

} // namespace
