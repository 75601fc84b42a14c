// Images against ImageMagick: files it writes decode to the sizes and pixels it reads back, the
// tile rules of both kinds, opacity, the mask colour and the image cache.
#include "ui/core/resources/DxBitmap.h"
#include "ui/core/resources/DxImageManager.h"
#include "ui/core/resources/DxImageX.h"
#include "ui/core/resources/DxSystem.h"
#include "ui/core/resources/DxZipArchive.h"
#include "ui/core/resources/canvas.h"
#include "ui/core/resources/headless.h"
#include "ui/core/resources/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ZeDiruvu;
using testdraw::Canvas;
namespace fs = std::filesystem;

namespace {

// Decodes files with CDxImageX and CDxBitmap, draws them on a Canvas and compares the result with
// the pixel listing ImageMagick gives for the same file. The fixture makes the files once for the
// whole suite in a temporary folder, and the tests only read them. Images are reference counted:
// Decode hands over one reference, and so does each successful request to the image cache, which
// the test gives back with Release. The cache test reaches its files through an archive set on a
// CDxSystem.
struct Pixel {
    int r, g, b, a;
};

// ImageMagick's "txt:" reading: width, height and every pixel.
struct Reading {
    // The pixels are stored row by row from the top. The sizes stay 0 if the header cannot be
    // read.
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    const Pixel& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Takes the size from the header line, then one pixel from each further line. A missing file gives
// a width of 0, which the caller has to check.
Reading ReadTxt(const fs::path& path) {
    Reading reading;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::sscanf(line.c_str(), "# ImageMagick pixel enumeration: %d,%d", &reading.width,
                &reading.height);
    reading.pixels.resize(static_cast<size_t>(reading.width * reading.height));
    while (std::getline(in, line)) {
        int x, y;
        // Alpha starts at 255 because a listing without an alpha channel has three numbers per
        // pixel.
        Pixel p = {0, 0, 0, 255};
        // "3,1: (255,0,0)" fills five fields and keeps alpha 255; a fourth channel makes it six.
        // Lines with fewer than five are skipped.
        int n = std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d)", &x, &y, &p.r, &p.g, &p.b, &p.a);
        if (n >= 5 && x < reading.width && y < reading.height)
            reading.pixels[static_cast<size_t>(y * reading.width + x)] = p;
    }
    return reading;
}

std::vector<BYTE> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, since the begin iterator then equals the
    // end one.
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
}

// Returns a new image that the caller must Release. The result of loading is not looked at here: a
// failure shows as IsNull, which some tests expect.
template <typename T> T* Decode(const fs::path& path) {
    std::vector<BYTE> bytes = ReadBytes(path);
    T* image = new T;
    // The bytes are gone when this function returns, so the image has to be drawable without them.
    image->LoadFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    return image;
}

class ImageFixtures : public testing::Test {
protected:
    // Runs once, before the first test of the suite; the path is therefore static.
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/uires-images-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        // The single quotes keep a path with blanks in one argument for the shell.
        std::string command = "sh '" QEL_SOURCE_DIR
                              "/tests/ui/core/resources/make_image_fixtures.sh' '" +
                              s_folder.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }
    static inline fs::path s_folder;
};

TEST_F(ImageFixtures, DecodedPixelsMatchImageMagick) {
    // `tolerance` is the colour difference allowed per channel. It is largest for the JPEG, whose
    // lossy data decoders may round differently, and 0 for the GIF and the BMP files.
    struct Case {
        const char* file;
        bool bitmapToo; // a BMP that the GDI bitmap kind reads as well
        int tolerance;
    } cases[] = {
        {"rgba.png", false, 1}, {"photo.jpg", false, 6}, {"anim.gif", false, 0},
        {"bmp24.bmp", true, 0}, {"bmp8.bmp", true, 0},   {"bmp1.bmp", true, 0},
        {"bmp32.bmp", true, 0}, {"halves.bmp", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Reading expect = ReadTxt(s_folder / (std::string(c.file) + ".txt"));
        ASSERT_GT(expect.width, 0);
        CDxImgBase* image = Decode<CDxImageX>(s_folder / c.file);
        ASSERT_FALSE(image->IsNull());
        EXPECT_EQ(image->GetWidth(), expect.width);
        EXPECT_EQ(image->GetHeight(), expect.height);
        // Drawn over black with alpha 0, a pixel shows its colour premultiplied by its alpha.
        Canvas canvas(expect.width, expect.height, 0);
        EXPECT_TRUE(image->Draw(canvas.dc, 0, 0, expect.width, expect.height, 0, 0, 255));
        for (int y = 0; y < expect.height; ++y)
            for (int x = 0; x < expect.width; ++x) {
                const Pixel& p = expect.At(x, y);
                COLORREF got = canvas.Colour(x, y);
                // A source red of 200 with alpha 128 is expected as 200 * 128 / 255 = 100. The
                // extra 1 allows for rounding in the blend, so rgba.png may give 98 to 102.
                ASSERT_NEAR(GetRValue(got), p.r * p.a / 255, c.tolerance + 1) << x << "," << y;
                ASSERT_NEAR(GetGValue(got), p.g * p.a / 255, c.tolerance + 1) << x << "," << y;
                ASSERT_NEAR(GetBValue(got), p.b * p.a / 255, c.tolerance + 1) << x << "," << y;
                ASSERT_NEAR(canvas.Alpha(x, y), p.a, 1) << x << "," << y;
            }
        // Gives back the reference from Decode, which is held through the base class.
        image->Release();
        if (!c.bitmapToo)
            continue;
        CDxImgBase* bitmap = Decode<CDxBitmap>(s_folder / c.file);
        ASSERT_FALSE(bitmap->IsNull());
        EXPECT_EQ(bitmap->GetWidth(), expect.width);
        EXPECT_EQ(bitmap->GetHeight(), expect.height);
        Canvas copy(expect.width, expect.height, 0);
        EXPECT_TRUE(bitmap->Draw(copy.dc, 0, 0, expect.width, expect.height, 0, 0, 255));
        for (int y = 0; y < expect.height; ++y)
            for (int x = 0; x < expect.width; ++x) {
                const Pixel& p = expect.At(x, y);
                // The GDI kind must match exactly, and only in colour; its alpha is not compared.
                ASSERT_EQ(copy.Colour(x, y), RGB(p.r, p.g, p.b)) << x << "," << y;
            }
        bitmap->Release();
    }
}

TEST_F(ImageFixtures, UndecodableDataIsANullImage) {
    // `imageX` picks the decoder. The same rgba.png that CDxImageX reads is undecodable for
    // CDxBitmap, as are a cut-off and a run-length encoded BMP.
    struct Case {
        const char* file;
        bool imageX;
    } cases[] = {
        {"truncated.bmp", false},
        {"rle8.bmp", false},
        {"rgba.png", false},
        {"rgba.png.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // One branch is cast to the base class to give the conditional a common type; the other
        // then converts by itself.
        CDxImgBase* image = c.imageX
                                ? static_cast<CDxImgBase*>(Decode<CDxImageX>(s_folder / c.file))
                                : Decode<CDxBitmap>(s_folder / c.file);
        EXPECT_TRUE(image->IsNull());
        EXPECT_EQ(image->GetWidth(), 0);
        // Starts at 7 to show that a failing GetSize leaves the caller's value alone.
        SIZE size = {7, 7};
        EXPECT_FALSE(image->GetSize(size));
        EXPECT_EQ(size.cx, 7);
        Canvas canvas(4, 4);
        // Without pixels both draw calls must report failure, which lets callers draw without
        // asking IsNull first.
        EXPECT_FALSE(image->Draw(canvas.dc, 0, 0, 4, 4, 0, 0, 255));
        EXPECT_FALSE(image->StretchDraw(canvas.dc, 0, 0, 4, 4, 0, 0, 2, 2, 255));
        image->Release();
    }
}

TEST_F(ImageFixtures, TileRulesOfBothKinds) {
    // The source is 10 x 10: left half red, right half blue. Over 25 x 10, the last 5 columns
    // show the whole source squeezed (decoded image) or its left 5 columns (GDI bitmap).
    CDxImgBase* squeezed = Decode<CDxImageX>(s_folder / "halves.png");
    CDxImgBase* cropped = Decode<CDxBitmap>(s_folder / "halves.bmp");
    Canvas a(25, 10, 0), b(25, 10, 0);
    EXPECT_TRUE(squeezed->TileDraw(a.dc, 0, 0, 25, 10, 0, 0, 10, 10, 255));
    EXPECT_TRUE(cropped->TileDraw(b.dc, 0, 0, 25, 10, 0, 0, 10, 10, 255));
    // The two complete tiles start at 0 and 10 and are alike for both kinds: +2 lies in the red
    // half, +7 in the blue.
    for (int x : {0, 10}) {
        EXPECT_EQ(a.Colour(x + 2, 5), RGB(255, 0, 0));
        EXPECT_EQ(a.Colour(x + 7, 5), RGB(0, 0, 255));
        EXPECT_EQ(b.Colour(x + 2, 5), RGB(255, 0, 0));
        EXPECT_EQ(b.Colour(x + 7, 5), RGB(0, 0, 255));
    }
    // Ten source columns squeezed into five: column 20 shows source columns 0 and 1, column 24
    // shows 8 and 9. The middle column mixes both halves and is not probed.
    EXPECT_EQ(GetRValue(a.Colour(20, 5)), 255);
    EXPECT_EQ(GetBValue(a.Colour(24, 5)), 255);
    // Unscaled, the remainder shows source columns 0 to 4, which are all red.
    for (int x = 20; x < 25; ++x)
        EXPECT_EQ(b.Colour(x, 5), RGB(255, 0, 0)) << x;
    squeezed->Release();
    cropped->Release();
}

TEST_F(ImageFixtures, OpacityAndMaskColour) {
    CDxImgBase* image = Decode<CDxImageX>(s_folder / "halves.png");
    Canvas canvas(10, 10, 0);
    EXPECT_TRUE(image->Draw(canvas.dc, 0, 0, 10, 10, 0, 0, 128));
    // An opaque pixel at opacity 128 on an empty canvas leaves alpha 128, and red premultiplied to
    // 255 * 128 / 255 = 128.
    EXPECT_NEAR(canvas.Alpha(2, 2), 128, 1);
    EXPECT_NEAR(GetRValue(canvas.Colour(2, 2)), 128, 1);
    image->Release();
    // The GDI bitmap ignores opacity; "mask" makes its colour transparent.
    CDxImgBase* bitmap = Decode<CDxBitmap>(s_folder / "magenta.bmp");
    pugi::xml_document param;
    ASSERT_TRUE(param.load_string("<imgparam/>"));
    bitmap->LoadAttributes(param.first_child());
    Canvas opaque(4, 4, 0);
    // Opacity 10 would leave a nearly black pixel if it counted; the full magenta shows that it
    // does not. No mask is set yet either.
    EXPECT_TRUE(bitmap->Draw(opaque.dc, 0, 0, 4, 4, 0, 0, 10));
    EXPECT_EQ(opaque.Colour(0, 0), RGB(255, 0, 255));
    ASSERT_TRUE(param.load_string("<imgparam mask='ff00ff'/>"));
    // The node is fetched anew because load_string replaces the tree and with it the nodes handed
    // out before.
    bitmap->LoadAttributes(param.first_child());
    EXPECT_EQ(static_cast<CDxBitmap*>(bitmap)->GetMaskColor(), RGB(255, 0, 255));
    Canvas keyed(4, 4, 0);
    // A background unlike both image colours tells a skipped pixel from a painted one.
    DxFillSolidRect(keyed.dc, RECT{0, 0, 4, 4}, RGB(0, 128, 0));
    EXPECT_TRUE(bitmap->Draw(keyed.dc, 0, 0, 4, 4, 0, 0, 255));
    EXPECT_EQ(keyed.Colour(0, 0), RGB(0, 128, 0));
    EXPECT_EQ(keyed.Colour(1, 2), RGB(255, 255, 255));
    Canvas stretched(8, 8, 0);
    DxFillSolidRect(stretched.dc, RECT{0, 0, 8, 8}, RGB(0, 128, 0));
    EXPECT_TRUE(bitmap->StretchDraw(stretched.dc, 0, 0, 8, 8, 0, 0, 4, 4, 255));
    EXPECT_EQ(stretched.Colour(0, 0), RGB(0, 128, 0));
    // At twice the size each source pixel becomes a 2 x 2 block, so (2, 4) comes from source (1,
    // 2), the white pixel checked above.
    EXPECT_EQ(stretched.Colour(2, 4), RGB(255, 255, 255));
    bitmap->Release();
    // The digits are read in pairs as red, green and blue. Missing or unreadable pairs count as 0,
    // and a lone "f" gives 0x0F.
    struct Case {
        const char* mask;
        COLORREF colour;
    } masks[] = {{"ff00ff", RGB(255, 0, 255)},
                 {"12", RGB(0x12, 0, 0)},
                 {"1234zz", RGB(0x12, 0x34, 0)},
                 {"f", RGB(0xF, 0, 0)}};
    for (const Case& m : masks) {
        // No image is loaded: the mask is kept as an attribute of its own.
        CDxBitmap* b = new CDxBitmap;
        ASSERT_TRUE(param.load_string((std::string("<p mask='") + m.mask + "'/>").c_str()));
        b->LoadAttributes(param.first_child());
        EXPECT_EQ(b->GetMaskColor(), m.colour) << m.mask;
        b->Release();
    }
}

TEST_F(ImageFixtures, CacheSharesAndDoesNotKeepMisses) {
    std::vector<BYTE> png = ReadBytes(s_folder / "rgba.png");
    std::vector<BYTE> zip = testzip::Build({
        {"img/a.png", std::string(png.begin(), png.end())},
        {"\xE5\x9B\xBE\xE7\x89\x87.png", std::string(png.begin(), png.end())},
        {"bad.png", "not an image"},
    });
    CDxZipArchive archive;
    ASSERT_TRUE(archive.OpenFromMemory(zip.data(), static_cast<DWORD>(zip.size())));
    CDxSystem system(nullptr);
    CDxImageManager& images = *CDxSingleton<CDxImageManager>::GetInstance();
    EXPECT_EQ(images.GetImage("img\\a.png"), nullptr); // no archive yet
    system.SetArchive(&archive);
    // The same name failed just before, so that miss must not have been remembered.
    CDxImgBase* first = images.GetImage("img\\a.png");
    CDxImgBase* second = images.GetImage("img\\a.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 3); // the cache and two callers
    first->Release();
    second->Release();
    // Another spelling is another cache entry (the archive ignores case, the cache does not).
    CDxImgBase* other = images.GetImage("IMG\\A.PNG");
    // `first` may still be compared after its release, because the cache keeps its reference and
    // the address cannot have been reused.
    EXPECT_NE(other, first);
    other->Release();
    // UTF-8 names, as the skin files give them.
    CDxImgBase* chinese = images.GetImage("\xE5\x9B\xBE\xE7\x89\x87.png");
    ASSERT_NE(chinese, nullptr);
    EXPECT_FALSE(chinese->IsNull());
    chinese->Release();
    // Undecodable: a null image is cached; missing: nothing is.
    CDxImgBase* bad = images.GetImage("bad.png");
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->IsNull());
    bad->Release();
    // Taken after the undecodable entry, which is cached, so that the two misses below must leave
    // the count unchanged.
    size_t count = images.GetCount();
    EXPECT_EQ(images.GetImage("missing.png"), nullptr);
    EXPECT_EQ(images.GetImage("missing.png"), nullptr);
    EXPECT_EQ(images.GetCount(), count);
}

} // namespace
