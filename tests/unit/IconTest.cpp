#include "toolkit/Exceptions.h"
#include "toolkit/Graphics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace toolkit;

namespace {

// The form's icon: 16×16 at one bit per pixel, every pixel masked out.
Bytes BlankIcon()
{
    std::ifstream file(WHITEOUT_SOURCE_DIR "/resources/blank-icon.ico", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Where the blank icon keeps its parts: the image header after the 6-byte
// file header and one 16-byte entry, then two palette colours, then 16 rows
// of colour bits and 16 rows of mask bits, 4 bytes each, bottom row first.
constexpr std::size_t ImageHeader = 22;
constexpr std::size_t ColourBits = ImageHeader + 40 + 8;
constexpr std::size_t MaskBits = ColourBits + 16 * 4;
constexpr std::size_t RowBytes = 4;

void PutLittleEndian(Bytes& bytes, std::size_t offset, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

TEST(IconTest, BlankIconIsSixteenSquareAndAllTransparent)
{
    const Bytes bytes = BlankIcon();
    ASSERT_EQ(bytes.size(), 198u);
    TIcon icon;
    icon.LoadFromBytes(bytes);
    ASSERT_EQ(icon.Image().Width(), 16);
    ASSERT_EQ(icon.Image().Height(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(icon.Image().PixelAt(x, y) >> 24, 0u) << x << "," << y;
    EXPECT_EQ(icon.Data(), bytes);
}

TEST(IconTest, RowsAreStoredBottomUpAndBitsLeftToRight)
{
    Bytes bytes = BlankIcon();
    ASSERT_EQ(bytes.size(), 198u);
    std::fill(bytes.begin() + MaskBits, bytes.end(), 0x00); // all opaque
    bytes[ColourBits + 15 * RowBytes] = 0x80;               // top row, first pixel: palette white
    bytes[ColourBits + 1] = 0x01;                           // bottom row, last pixel: white
    bytes[MaskBits + 15 * RowBytes] = 0x10;                 // top row, fourth pixel: masked out
    TIcon icon;
    icon.LoadFromBytes(bytes);
    const Surface& image = icon.Image();
    EXPECT_EQ(image.PixelAt(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.PixelAt(15, 15), 0xFFFFFFFFu);
    EXPECT_EQ(image.PixelAt(3, 0) >> 24, 0u);
    EXPECT_EQ(image.PixelAt(1, 0), 0xFF000000u);
    EXPECT_EQ(image.PixelAt(0, 15), 0xFF000000u);
    EXPECT_EQ(image.PixelAt(15, 0), 0xFF000000u);
}

TEST(IconTest, MalformedIconsAreReadErrors)
{
    const struct {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        int size;
    } damages[] = {
        { "not an icon type", 2, 2, 2 },
        { "no images", 4, 0, 2 },
        { "image beyond the end", 18, 0xFFFFFFF0u, 4 },
        { "short image header", ImageHeader, 12, 4 },
        { "header past the end", ImageHeader, 0xFFFFFFFFu, 4 },
        { "zero width", ImageHeader + 4, 0, 4 },
        { "too wide", ImageHeader + 4, 257, 4 },
        { "negative height", ImageHeader + 8, 0xFFFFFFE0u, 4 },
        { "two bits per pixel", ImageHeader + 14, 2, 2 },
        { "compressed", ImageHeader + 16, 1, 4 },
        { "large image, little data", ImageHeader + 4, 256, 4 },
    };
    TIcon icon;
    icon.LoadFromBytes(BlankIcon());
    for (const auto& damage : damages) {
        Bytes bytes = BlankIcon();
        PutLittleEndian(bytes, damage.offset, damage.value, damage.size);
        EXPECT_THROW(icon.LoadFromBytes(bytes), EReadError) << damage.name;
    }
    // Every cut, down to nothing, is an error too, and the icon read before stays.
    const Bytes whole = BlankIcon();
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_THROW(icon.LoadFromBytes(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size))), EReadError)
            << size;
    EXPECT_EQ(icon.Image().Width(), 16);
    EXPECT_EQ(icon.Data(), whole);
}

}
