/*
 * Draws ellipses and single pixels onto small surfaces and checks the result, either as a whole
 * picture or pixel by pixel. Picture turns a region into rows of '#' and '.', so each ellipse case
 * can state its result as eight short strings. The parametrized suite covers empty, reversed,
 * clipped and flat boxes, while the standalone tests probe edge pixels of discs of many radii, the
 * pen-and-brush split and pixel colour round trips.
 */
#include "toolkit/Graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkit;

namespace {

// Both pen and brush take this colour in every test but the outline one, so a '#' means the
// ellipse touched that pixel.
constexpr TColor Ink = ColorFromRGB(10, 20, 30);

// Renders a surface as rows of '#' (ink) and '.' (anything else).
std::vector<std::string> Picture(const Surface& surface, const Rect& area)
{
    // Right and Bottom are exclusive, so area {0,0,8,8} gives eight strings of eight characters;
    // surface values go through Surface::ToColor before comparing because the surface's layout
    // differs from TColor's, as the last test shows.
    std::vector<std::string> rows;
    for (int y = area.Top; y < area.Bottom; ++y) {
        std::string row;
        for (int x = area.Left; x < area.Right; ++x)
            row += Surface::ToColor(surface.PixelAt(x, y)) == Ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

struct EllipseCase {
    const char* Name;
    Rect Box;
    std::vector<std::string> Expected; // the 8x8 surface afterwards
};

void PrintTo(const EllipseCase& ellipse, std::ostream* out) { *out << ellipse.Name; }

class EllipseTest : public testing::TestWithParam<EllipseCase> { };

TEST_P(EllipseTest, FillsThePixelsInsideTheBoxOnly)
{
    Surface surface(8, 8, 0xFF000000);
    TCanvas canvas(surface);
    canvas.Pen.Color = Ink;
    canvas.Brush.Color = Ink;
    const Rect& box = GetParam().Box;
    // The expected pictures show right and bottom as exclusive: OnePixel {3,3,4,4} fills only
    // (3,3), and RadiusOne {3,3,5,5} fills a 2x2 block.
    canvas.Ellipse(box.Left, box.Top, box.Right, box.Bottom);
    EXPECT_EQ(Picture(surface, surface.Bounds()), GetParam().Expected);
}

const std::vector<std::string> Blank(8, "........");

// ReversedCorners {5,5,3,3} must match RadiusOne, so swapped corners are accepted;
// ClippedAtTheEdges is a radius-4 disc centred on (0,0), of which only the bottom-right quarter
// lands on the surface; the lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Boxes, EllipseTest,
    testing::Values(
        EllipseCase { "EmptyBox", { 4, 4, 4, 4 }, Blank },
        EllipseCase { "ZeroWidth", { 2, 2, 2, 6 }, Blank },
        EllipseCase { "OnePixel", { 3, 3, 4, 4 },
            { "........", "........", "........", "...#....", "........", "........", "........", "........" } },
        EllipseCase { "RadiusOne", { 3, 3, 5, 5 },
            { "........", "........", "........", "...##...", "...##...", "........", "........", "........" } },
        EllipseCase { "RadiusTwo", { 2, 2, 6, 6 },
            { "........", "........", "...##...", "..####..", "..####..", "...##...", "........", "........" } },
        EllipseCase { "RadiusThree", { 1, 1, 7, 7 },
            { "........", "..####..", ".######.", ".######.", ".######.", ".######.", "..####..", "........" } },
        EllipseCase { "ReversedCorners", { 5, 5, 3, 3 },
            { "........", "........", "........", "...##...", "...##...", "........", "........", "........" } },
        EllipseCase { "ClippedAtTheEdges", { -4, -4, 4, 4 },
            { "####....", "####....", "###.....", "##......", "........", "........", "........", "........" } },
        EllipseCase { "WideBox", { 0, 3, 8, 5 },
            { "........", "........", "........", ".######.", ".######.", "........", "........", "........" } }),
    [](const testing::TestParamInfo<EllipseCase>& info) { return info.param.Name; });

// A disc of radius r around 160 spans 160-r to 160+r-1 inclusive: for r=5, row 160 is inked from
// x=155 to x=164, and 154 and 165 stay clear.
TEST(CanvasTest, DiscOfRadiusRCoversItsLastPixelButNotTheNext)
{
    for (int r : { 1, 2, 5, 25, 52, 159, 160 }) {
        Surface surface(320, 320, 0xFF000000);
        TCanvas canvas(surface);
        canvas.Pen.Color = Ink;
        canvas.Brush.Color = Ink;
        canvas.Ellipse(160 - r, 160 - r, 160 + r, 160 + r);
        for (auto [x, y] : { std::pair { 160 + r - 1, 160 }, std::pair { 160 - r, 160 }, std::pair { 160, 160 - r },
                 std::pair { 160, 160 + r - 1 } }) {
            EXPECT_EQ(canvas.Pixel(x, y), Ink) << "r=" << r << " at " << x << "," << y;
        }
        // Outer probes are skipped when they would fall off the 320-pixel surface, as for r=160,
        // where 160+r is 320 and 160-r-1 is -1.
        if (160 + r < 320) {
            EXPECT_NE(canvas.Pixel(160 + r, 160), Ink) << "r=" << r;
            EXPECT_NE(canvas.Pixel(160, 160 + r), Ink) << "r=" << r;
        }
        if (160 - r - 1 >= 0) {
            EXPECT_NE(canvas.Pixel(160 - r - 1, 160), Ink) << "r=" << r;
        }
    }
}

// The radii sit on both sides of the point where the corners become covered, and 100000 gives a
// box far larger than the surface; (160,0) is inked in every case because each r here is at least
// 160.
TEST(CanvasTest, HugeDiscsCoverTheCornersOnlyFromRadius256)
{
    for (auto [r, covered] : { std::pair { 217, false }, std::pair { 256, true }, std::pair { 432, true },
             std::pair { 100000, true } }) {
        Surface surface(320, 320, 0xFF000000);
        TCanvas canvas(surface);
        canvas.Pen.Color = Ink;
        canvas.Brush.Color = Ink;
        canvas.Ellipse(160 - r, 160 - r, 160 + r, 160 + r);
        EXPECT_EQ(canvas.Pixel(0, 0) == Ink, covered) << "r=" << r;
        EXPECT_EQ(canvas.Pixel(319, 319) == Ink, covered) << "r=" << r;
        EXPECT_EQ(canvas.Pixel(160, 0), Ink) << "r=" << r;
    }
}

// The pen draws a one-pixel ring inside the 0..8 box and the brush fills the rest; the brush
// colour shows as '.' in the picture, so (3,3) is checked directly.
TEST(CanvasTest, PenOutlinesInsideTheBoxAndBrushFillsTheRest)
{
    Surface surface(8, 8, 0xFF000000);
    TCanvas canvas(surface);
    canvas.Pen.Color = Ink;
    canvas.Brush.Color = ColorFromRGB(1, 2, 3);
    canvas.Ellipse(0, 0, 8, 8);
    EXPECT_EQ(Picture(surface, surface.Bounds()),
        (std::vector<std::string> { "..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#",
            ".#....#.", "..####.." }));
    EXPECT_EQ(canvas.Pixel(3, 3), ColorFromRGB(1, 2, 3));
}

TEST(CanvasTest, PixelsKeepTheirColourAndIgnoreWritesOutside)
{
    Surface surface(4, 4, 0xFF000000);
    TCanvas canvas(surface);
    // TColor holds red in its low byte, while the surface stores 0xAARRGGBB with alpha set to FF,
    // as the two checks show; Pixel converts back to the TColor written.
    canvas.SetPixel(1, 2, 0x00CCBBAA); // red AA, green BB, blue CC
    EXPECT_EQ(canvas.Pixel(1, 2), 0x00CCBBAAu);
    EXPECT_EQ(surface.PixelAt(1, 2), 0xFFAABBCCu);
    // Writes one pixel past each edge; the picture reads a one-pixel border around the 4x4
    // surface, and all of it must stay '.'.
    for (auto [x, y] : { std::pair { -1, 0 }, std::pair { 4, 0 }, std::pair { 0, -1 }, std::pair { 0, 4 } }) {
        canvas.SetPixel(x, y, Ink);
    }
    EXPECT_EQ(Picture(surface, { -1, -1, 5, 5 }),
        (std::vector<std::string> { "......", "......", "......", "......", "......", "......" }));
}

}
