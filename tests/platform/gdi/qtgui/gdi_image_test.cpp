// The GDI+-shaped image class and icons, on pictures made by ImageMagick.

#include "offscreen_env.h"
#include "platform/gdi/gdi_test_support.h"
#include "platform/temp_folder.h"

#include <platform/files.h>
#include <platform/gdiplus.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace Gdiplus;
using testing_support::TempFolder;

// Tests image loading and drawing on small pictures that ImageMagick's convert writes into a
// temporary folder, so that program must be installed. GDI+ is started once for the whole suite,
// before any Image exists, and shut down after the last test; the folder is a member and so is new
// for each test. Icons use the same fixture, while BMP loading and memory streams are tested
// separately below, without starting GDI+.
class ImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    }
    static void TearDownTestSuite() { GdiplusShutdown(token); }

    // A 4x2 picture: left half opaque red, right half half-transparent blue.
    std::string Make(const std::string& name) {
        // The extension in the name selects the format that convert writes, which lets one command
        // serve all of them.
        const std::string path = dir / name;
        const std::string cmd = "convert -size 4x2 xc:none -fill 'rgba(255,0,0,1)' -draw "
                                "'rectangle 0,0 1,1' -fill 'rgba(0,0,255,0.5)' -draw "
                                "'rectangle 2,0 3,1' " +
                                path;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path;
    }
    static std::wstring Wide(const std::string& s) { return plat::WidePathFromUtf8(s); }

    // Static because the suite-wide set-up and tear-down functions are static and have no fixture
    // object to keep it in.
    static ULONG_PTR token;
    TempFolder dir;
};
ULONG_PTR ImageTest::token = 0;

TEST_F(ImageTest, ReadsEveryFormatFromFileAndMemory) {
    // Only status and size are compared, since JPEG is lossy and neither JPEG nor BMP can be
    // relied on to keep the half-transparent blue.
    for (const char* name : {"a.png", "a.jpg", "a.bmp", "a.gif"}) {
        const std::string path = Make(name);
        Image fromFile(Wide(path).c_str());
        EXPECT_EQ(fromFile.GetLastStatus(), Ok) << name;
        EXPECT_EQ(fromFile.GetWidth(), 4u) << name;
        EXPECT_EQ(fromFile.GetHeight(), 2u) << name;

        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
        HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
        ASSERT_NE(block, nullptr);
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        IStream* stream = nullptr;
        // TRUE hands the block over to the stream, so the test must not free it itself.
        ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
        Image* fromStream = Image::FromStream(stream);
        EXPECT_EQ(fromStream->GetWidth(), 4u) << name;
        // The image goes before its stream, because GDI+ may still read from the stream while the
        // image exists.
        delete fromStream;
        stream->Release(); // frees the block
    }
}

TEST_F(ImageTest, UndecodableAndMissingHaveSizeZero) {
    dir.WriteFile("junk.png", "not a picture at all");
    Image junk(dir.wide("junk.png").c_str());
    EXPECT_EQ(junk.GetWidth(), 0u);
    // The file exists but cannot be decoded, which must be distinguishable from a file that is not
    // there.
    EXPECT_EQ(junk.GetLastStatus(), UnknownImageFormat);
    Image missing(dir.wide("none.png").c_str());
    EXPECT_EQ(missing.GetHeight(), 0u);
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
    DibDc dib(4, 4, 0xFF000000u);
    Graphics g(dib.dc());
    EXPECT_NE(g.DrawImage(&junk, 0, 0), Ok);
    // All 4 * 4 = 16 pixels still hold the fill, so the failed draw has written nothing.
    EXPECT_EQ(dib.CountEqual(0xFF000000u), 16);
}

TEST_F(ImageTest, DrawsScaledAndCompositedWithOpacity) {
    Image image(Wide(Make("b.png")).c_str());
    DibDc dib(16, 8, 0xFF000000u);
    Graphics g(dib.dc());
    // The whole picture scaled 4x.
    ASSERT_EQ(g.DrawImage(&image, Rect(0, 0, 16, 8), 0, 0, 4, 2, UnitPixel), Ok);
    // At scale 4 the red half covers columns 0 to 7. The probes at 2 and 13 keep away from the
    // border at 8, where scaling may mix the two colours.
    EXPECT_EQ(dib.at(2, 4), 0xFFFF0000u);
    const uint32_t blended = dib.at(13, 4); // half blue over opaque black
    // Half of 255 over black is about 128; the tolerance allows for rounding in the file and in
    // the blend.
    EXPECT_NEAR(int(blended & 0xFF), 128, 2);
    EXPECT_EQ(blended >> 24, 0xFFu);

    // Half opacity through the colour matrix, from a source rectangle (the red half only).
    DibDc faded(4, 4, 0x00000000u);
    Graphics g2(faded.dc());
    ColorMatrix m{};
    // Starts from the identity matrix, which changes nothing; the entry at [3][3] then scales
    // alpha alone by one half.
    for (int i = 0; i < 5; ++i)
        m.m[i][i] = 1.0f;
    m.m[3][3] = 0.5f;
    ImageAttributes attributes;
    attributes.SetColorMatrix(&m);
    ASSERT_EQ(g2.DrawImage(&image, Rect(0, 0, 4, 4), 0, 0, 2, 2, UnitPixel, &attributes), Ok);
    // The target starts fully transparent and stores premultiplied colour, so opaque red at half
    // opacity leaves about 128 in both the red and the alpha byte. At the far corner (3, 3) any
    // blue from outside the source rectangle would show as well.
    EXPECT_NEAR(int((faded.at(3, 3) >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(faded.at(3, 3) >> 24), 128, 1);
}

TEST_F(ImageTest, IconsLoadAtTheNearestSizeAndDrawStretched) {
    const std::string path = dir / "app.ico";
    // Puts a 16 and a 32 pixel version into one file, so that loading has a choice to make.
    ASSERT_EQ(std::system(("convert -size 32x32 xc:'rgb(0,255,0)' -define "
                           "icon:auto-resize=16,32 " +
                           path)
                              .c_str()),
              0);
    HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, Wide(path).c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    // The width of the colour bitmap reveals which of the two versions was loaded.
    EXPECT_EQ(bm.bmWidth, 16);
    DeleteObject(info.hbmColor);

    DibDc dib(30, 30, 0xFF000000u);
    // The 16 pixel icon is stretched to 24, covering 2 to 25 in both directions: (25, 25) is its
    // last pixel and (27, 27) is outside.
    EXPECT_TRUE(DrawIconEx(dib.dc(), 2, 2, icon, 24, 24, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(dib.at(25, 25) & 0x00FFFFFF, 0x0000FF00u);
    EXPECT_EQ(dib.at(27, 27), 0xFF000000u);
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle is dead after the first call, so a second one must report failure.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(LoadImageW(nullptr, dir.wide("none.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE),
              nullptr);
}

} // namespace

namespace {

TEST(BitmapFiles, LoadImageReadsABmpFileAsAGdiBitmap) {
    testing_support::TempFolder dir;
    const std::string path = dir / "skin.bmp";
    ASSERT_EQ(
        std::system(("convert -size 5x3 xc:'rgb(10,20,30)' -type truecolor BMP3:" + path).c_str()),
        0);
    const std::wstring wide(path.begin(), path.end());
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bmp, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    // The last column and row of the 5x3 picture. GetPixel returns a COLORREF, so the value is
    // compared with RGB() and not with a 0xRRGGBB word.
    EXPECT_EQ(GetPixel(dc, 4, 2), RGB(10, 20, 30));
    // The DC goes first, because the bitmap is still selected into it and could not be deleted
    // before.
    DeleteDC(dc);
    DeleteObject(bmp);
    // Begins with the BMP signature but has no usable header, so a check of the first two bytes
    // alone would not reject it.
    dir.WriteFile("bad.bmp", "BM but nothing else");
    EXPECT_EQ(LoadImageW(nullptr, dir.wide("bad.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
              nullptr);
}

TEST(GlobalStreams, ReadSeekWriteAndFreeOnRelease) {
    IStream* stream = nullptr;
    // With no block passed in, the stream allocates its own and grows it as data is written.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG n = 0;
    EXPECT_EQ(stream->Write("abcdef", 6, &n), S_OK);
    EXPECT_EQ(n, 6u);
    ULONGLONG at = 0;
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{2}, STREAM_SEEK_SET, &at), S_OK);
    char buffer[8] = {};
    // From offset 2 only four of the six bytes remain, so asking for 8 yields "cdef", a count of 4
    // and S_FALSE.
    EXPECT_EQ(stream->Read(buffer, 8, &n), S_FALSE); // short read at the end
    EXPECT_EQ(std::string(buffer, n), "cdef");
    // A position before the start is refused.
    EXPECT_NE(stream->Seek(LARGE_INTEGER{-1}, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Release(), 0u);
    int local = 0;
    EXPECT_EQ(CreateStreamOnHGlobal(&local, FALSE, &stream), E_INVALIDARG); // not a block
    // GlobalFree returns null on success and the handle itself on failure, so getting the address
    // back means that nothing was freed.
    EXPECT_EQ(GlobalFree(&local), &local);
}

} // namespace
