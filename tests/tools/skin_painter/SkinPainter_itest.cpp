// The skin archive builder: its archives open with the framework's archive reader and with
// unzip, the drawn images have the table's sizes and cells, and a bad table line stops the build
// with its line number.
#include "ui/core/resources/DxImgBase.h"
#include "ui/core/resources/DxZipArchive.h"
#include "ui/core/resources/headless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <platform/fs_path.h>

using namespace ZeDiruvu;
namespace fs = std::filesystem;

namespace {

// Runs the built skin_painter program as a user would and judges it by its exit status, its
// messages and the archive it leaves. The fixture gives each test an empty source tree; Write
// fills it and Paint turns it into skin.zip beside it. A test may write and paint again, since
// both work on the same folder until TearDown removes it.
const std::string kPainter = QEL_BINARY_DIR "/tools/skin_painter/skin_painter";

struct Outcome {
    int status;
    std::string output;
};

// The status is what pclose gives, not the bare exit code, so it is only good for comparing with
// 0; -1 means the command was not started. Error output is joined in because the tests look for
// messages there.
Outcome Shell(const std::string& command) {
    Outcome run{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    run.status = pclose(pipe);
    return run;
}

class SkinPainterTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs and tests apart. A folder left by
        // an earlier process with the same id is cleared first.
        dir = fs::temp_directory_path() /
              ("skin_painter_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The layout folder is made here because Write opens files without making their folders.
        fs::create_directories(dir / "src" / "layout");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& name, const std::string& text) {
        // The temporary stream truncates an older file and closes at the end of the statement, so
        // a following Paint sees the new text whole.
        std::ofstream(dir / "src" / name) << text;
    }
    Outcome Paint() {
        return Shell(kPainter + " --source " + (dir / "src").string() + " --out " +
                     (dir / "skin.zip").string());
    }

    fs::path dir;
};

TEST_F(SkinPainterTest, ArchiveHoldsSourcesAndDrawnImages) {
    Write("skin.xml", "<skins><imagelist name=\"play\" file=\"images/play.png\"/></skins>");
    Write("layout/main.xml", "<window/>");
    // A table line gives the entry, its size, a recipe and then key=value settings; text after #
    // is a comment, on a line of its own or behind a setting.
    Write("images.txt", "# buttons\n"
                        "images/play.png 96x24 strip states=4 glyph=play  # four states\n"
                        "images/bar.bmp 8x30 gradient from=102030 to=405060\n"
                        "images/box.png 104x13 check\n"
                        "images/sheet.png 90x30 scrollbar\n");
    Outcome run = Paint();
    ASSERT_EQ(run.status, 0) << run.output;

    CDxZipArchive archive;
    ASSERT_TRUE(archive.Open(plat::WideFromPath(dir / "skin.zip").c_str()));
    // Names are found with either slash, whatever their case.
    CDxMemBuffer layout;
    ASSERT_TRUE(archive.ExtractEntry(L"LAYOUT\\main.xml", layout));
    // The length is passed along because the extracted bytes need not end in a zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(layout.GetData()), layout.GetSize()),
              "<window/>");
    EXPECT_EQ(archive.GetEntrySize(L"images.txt"), 0u) << "the table itself is not shipped";

    struct Expect {
        const wchar_t* entry;
        int width, height;
    } images[] = {{L"images\\play.png", 96, 24},
                  {L"images\\bar.bmp", 8, 30},
                  {L"images\\box.png", 104, 13},
                  {L"images\\sheet.png", 90, 30}};
    for (const Expect& e : images) {
        CDxImgBase* image = archive.LoadImageFromEntry(e.entry);
        // Stops the test here, since the lines below use the pointer.
        ASSERT_NE(image, nullptr) << e.entry;
        EXPECT_FALSE(image->IsNull());
        EXPECT_EQ(image->GetWidth(), e.width);
        EXPECT_EQ(image->GetHeight(), e.height);
        image->Release();
    }

    // With -t unzip unpacks every entry and checks its CRC without writing files, a second opinion
    // from a program that shares no code with the framework's reader.
    Outcome unzip = Shell("unzip -tq " + (dir / "skin.zip").string());
    EXPECT_EQ(unzip.status, 0) << unzip.output;
}

TEST_F(SkinPainterTest, SameSourcesGiveTheSameArchive) {
    Write("images.txt", "a.png 16x16 icon glyph=video\n");
    ASSERT_EQ(Paint().status, 0);
    // The first archive is moved away so that the second run starts without one and both are there
    // to compare.
    fs::rename(dir / "skin.zip", dir / "first.zip");
    ASSERT_EQ(Paint().status, 0);
    // cmp compares byte by byte, so even a build time stored in the archive would fail this.
    Outcome cmp = Shell("cmp " + (dir / "first.zip").string() + " " + (dir / "skin.zip").string());
    EXPECT_EQ(cmp.status, 0) << cmp.output;
}

TEST_F(SkinPainterTest, BadTableLinesStopTheBuildWithTheirLine) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"a.png 10x10 sparkle", "unknown recipe sparkle"},
        {"a.png 10 strip", "expected <entry>"},
        {"a.png 10x10 strip glyph=unicorn", "unknown glyph unicorn"},
        {"a.png 10x10 fill color=zz", "bad colour color=zz"},
        {"a.png 10x10 strip states=99", "states must be 1-16"},
        {"a.png 10x10 fill oops", "expected key=value"},
        {"a.png 0x10 fill", "size out of range"},
    };
    for (const Case& c : cases) {
        Write("images.txt", std::string("ok.png 4x4 fill\n") + c.line + "\n");
        Outcome run = Paint();
        EXPECT_NE(run.status, 0) << c.line;
        EXPECT_NE(run.output.find("images.txt:2: "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // The folder starts without an archive and each case must fail, so one found here was
        // written in spite of the bad line.
        EXPECT_FALSE(fs::exists(dir / "skin.zip")) << c.line;
    }
}

} // namespace
