// Bitmap files: what the DC layer writes opens in ImageMagick with the right pixels; the reader
// takes the usual depths and refuses truncated or oversized data.

#include "gdi_test_support.h"
#include "platform/temp_folder.h"

#include <platform/bmp_file.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using testing_support::TempFolder;

// Returns what the command prints, collected in pieces of up to 255 characters. If the pipe cannot
// be opened the result is empty, so the caller's comparison fails.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer;
        while (fgets(buffer.data(), int(buffer.size()), p))
            out += buffer.data();
        pclose(p);
    }
    return out;
}

// Reads the file byte for byte; one that cannot be opened gives an empty vector, which DecodeBmp
// is expected to refuse.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(BmpFile, WrittenBitmapOpensInImageMagickWithItsColours) {
    ASSERT_EQ(std::system("command -v identify >/dev/null && command -v convert >/dev/null"), 0)
        << "ImageMagick is installed by scripts/deps.sh";
    TempFolder dir;
    // Width and height differ, so swapping them would show in the size reported below.
    DibDc dib(7, 5, 0xFF000000u);
    // Right and bottom are exclusive: red covers x 0 to 2 and y 0 to 1, so (1, 1) is inside and
    // (4, 2) is outside.
    RECT r{0, 0, 3, 2};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dib.dc(), &r, red);
    DeleteObject(red);
    // Blue in the bottom right corner, opposite the red block, reveals an image that was written
    // upside down or mirrored.
    SetPixel(dib.dc(), 6, 4, RGB(0, 0, 255));
    const auto path = std::filesystem::path(dir / "out.bmp");
    ASSERT_TRUE(plat::WriteBitmapFile(dib.bitmap(), path));

    EXPECT_EQ(Shell("identify -format '%w %h' " + path.string()), "7 5");
    // Colours at chosen pixels (alpha dropped: GDI pixels carry alpha 0).
    auto at = [&](int x, int y) {
        return Shell(
            "convert " + path.string() +
            " -alpha off -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' -crop 1x1+" +
            std::to_string(x) + "+" + std::to_string(y) + " info:");
    };
    EXPECT_EQ(at(1, 1), "255,0,0");
    EXPECT_EQ(at(6, 4), "0,0,255");
    EXPECT_EQ(at(4, 2), "0,0,0");

    plat::DibPixels back;
    const auto bytes = ReadAll(path);
    ASSERT_TRUE(plat::DecodeBmp(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.Width, 7);
    // The first decoded pixel is the top left one, inside the red block. The alpha byte is masked
    // off because GDI drawing leaves it at 0.
    EXPECT_EQ(back.Pixels[0] & 0x00FFFFFF, 0x00FF0000u);
}

TEST(BmpFile, ReadsWhatImageMagickWrites) {
    TempFolder dir;
    // The same small picture, white with one red corner, stored in three ways so that direct and
    // palette-based pixels are both decoded.
    for (const char* type : {"truecolor", "palette", "bilevel"}) {
        const auto path = std::filesystem::path(dir / (std::string(type) + ".bmp"));
        ASSERT_EQ(std::system(("convert -size 4x3 xc:white -fill red -draw 'point 0,0' -type " +
                               std::string(type) + " BMP3:" + path.string())
                                  .c_str()),
                  0);
        const auto bytes = ReadAll(path);
        plat::DibPixels pixels;
        ASSERT_TRUE(plat::DecodeBmp(bytes.data(), bytes.size(), pixels)) << type;
        EXPECT_EQ(pixels.Width, 4);
        EXPECT_EQ(pixels.Height, 3);
        // Index 11 is 2 * 4 + 3, the last column of the last row, as decoded pixels start with the
        // top row.
        EXPECT_EQ(pixels.Pixels[11], 0xFFFFFFFFu) << type; // bottom right is white
        // Two-colour output need not keep red, so the corner is not compared for that type.
        if (std::string(type) != "bilevel")
            EXPECT_EQ(pixels.Pixels[0], 0xFFFF0000u) << type;
    }
}

TEST(BmpFile, RefusesTruncatedAndOversizedData) {
    DibDc dib(4, 4);
    TempFolder dir;
    ASSERT_TRUE(plat::WriteBitmapFile(dib.bitmap(), std::filesystem::path(dir / "a.bmp")));
    auto bytes = ReadAll(std::filesystem::path(dir / "a.bmp"));
    plat::DibPixels out;
    // The cuts leave nothing, part of the 14-byte file header, part of the info header behind it,
    // and a file one byte short of its last pixel.
    for (size_t cut : {size_t(0), size_t(10), size_t(30), bytes.size() - 1})
        EXPECT_FALSE(plat::DecodeBmp(bytes.data(), cut, out)) << cut;
    auto huge = bytes;
    // Bytes 18 and 19 are the low half of the little-endian width, so it becomes 65535, far more
    // pixels than a 4x4 file holds.
    huge[18] = 0xFF; // width 255 + ... beyond the data
    huge[19] = 0xFF;
    EXPECT_FALSE(plat::DecodeBmp(huge.data(), huge.size(), out));
    auto offset = bytes;
    // Bytes 10 and 11 are the low half of the pixel data offset. The change is made in a fresh
    // copy, so this field alone is wrong.
    offset[10] = 0xFF; // pixel data offset past the end
    offset[11] = 0xFF;
    EXPECT_FALSE(plat::DecodeBmp(offset.data(), offset.size(), out));
}

} // namespace
