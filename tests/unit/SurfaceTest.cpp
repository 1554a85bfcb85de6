/*
 * Exercises Surface's tracking of changed areas: SetPixel, FillRect and MarkDirty record
 * rectangles, and TakeDirty hands them out and clears them, leaving HasDirty false. The tests
 * check that a redrawn border collapses into strips, that scattered pixels stay separate until
 * there are too many, and that changes beyond the edges are clipped to the surface.
 */
#include "toolkit/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <tuple>

using namespace toolkit;

namespace toolkit {
// Declared in toolkit so that googletest finds it by argument lookup and prints a Rect as left,
// top, right, bottom.
void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "{" << rect.Left << "," << rect.Top << "," << rect.Right << "," << rect.Bottom << "}";
}
}

namespace {
// The order of the changed rectangles means nothing: each is presented from
// the same pixels.
std::vector<Rect> Sorted(std::vector<Rect> rects)
{
    // The projection orders rectangles by top, then left, bottom and right, so two lists compare
    // equal whatever order TakeDirty used.
    std::ranges::sort(rects, {}, [](const Rect& rect) { return std::tuple(rect.Top, rect.Left, rect.Bottom, rect.Right); });
    return rects;
}
}

TEST(SurfaceTest, BorderNoiseOrderCollapsesIntoFourStrips)
{
    constexpr int Size = 320;
    Surface surface(Size, Size);
    // The second pass runs after TakeDirty has cleared the first, so the same strips must come
    // back from a clean state.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < Size; ++i) {
            surface.SetPixel(i, 0, 1);
            surface.SetPixel(i, Size - 1, 1);
            surface.SetPixel(0, i, 1);
            surface.SetPixel(Size - 1, i, 1);
        }
        // Four lines that cover the border and nothing inside it; where two
        // meet, a corner may be in both.
        const std::vector<Rect> dirty = surface.TakeDirty();
        ASSERT_EQ(dirty.size(), 4u) << "pass " << pass;
        for (const Rect& rect : dirty)
            EXPECT_TRUE(rect.Width() == 1 || rect.Height() == 1) << "pass " << pass;
        // A full scan of 102400 pixels: covered must hold exactly on the border.
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                const bool border = x == 0 || y == 0 || x == Size - 1 || y == Size - 1;
                const bool covered = std::ranges::any_of(dirty, [&](const Rect& rect) { return rect.Contains(x, y); });
                ASSERT_EQ(covered, border) << x << "," << y << " in pass " << pass;
            }
        }
        EXPECT_FALSE(surface.HasDirty());
    }
}

TEST(SurfaceTest, ScatteredPixelsStaySeparateUntilTooManyThenMerge)
{
    Surface surface(320, 320);
    surface.SetPixel(10, 10, 1);
    surface.SetPixel(200, 50, 1);
    // Setting 10,10 again adds nothing new; rectangles are half-open, so {10,10,11,11} is that one
    // pixel.
    surface.SetPixel(10, 10, 2);
    EXPECT_EQ(Sorted(surface.TakeDirty()), (std::vector<Rect> { { 10, 10, 11, 11 }, { 200, 50, 201, 51 } }));

    // Forty points, x from 0 to 273 in steps of 7; they may be merged into at most 17 rectangles,
    // but every point must stay covered.
    for (int i = 0; i < 40; ++i)
        surface.SetPixel(i * 7, (i * 13) % 300, 1);
    std::vector<Rect> dirty = surface.TakeDirty();
    ASSERT_LE(dirty.size(), 17u);
    for (int i = 0; i < 40; ++i) {
        bool covered = false;
        for (const Rect& rect : dirty)
            covered = covered || rect.Contains(i * 7, (i * 13) % 300);
        EXPECT_TRUE(covered) << i;
    }
}

// What a window is handed to show: drawing that reaches past the edges, or
// covers nothing, still yields only rectangles within the surface, none empty.
TEST(SurfaceTest, ChangesOutsideTheSurfaceLeaveOnlyRectanglesWithinIt)
{
    // On a 32 by 24 surface a fill of {-5,-5,40,40} clips to {0,0,32,24}, and a zero-width fill or
    // one wholly outside yields no rectangle.
    const struct {
        const char* name;
        std::function<void(Surface&)> draw;
        std::vector<Rect> expected;
    } cases[] = {
        { "fill past every edge", [](Surface& s) { s.FillRect({ -5, -5, 40, 40 }, 1); }, { { 0, 0, 32, 24 } } },
        { "fill past the far corner", [](Surface& s) { s.FillRect({ 30, 20, 99, 99 }, 1); }, { { 30, 20, 32, 24 } } },
        { "fill of nothing", [](Surface& s) { s.FillRect({ 10, 10, 10, 20 }, 1); }, {} },
        { "fill wholly outside", [](Surface& s) { s.FillRect({ -9, 0, -1, 5 }, 1); }, {} },
        { "pixels outside", [](Surface& s) { s.SetPixel(-1, 0, 1), s.SetPixel(32, 0, 1), s.SetPixel(0, 24, 1); }, {} },
        { "marked past the edge", [](Surface& s) { s.MarkDirty({ 31, -3, 35, 2 }); }, { { 31, 0, 32, 2 } } },
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.name);
        Surface surface(32, 24);
        change.draw(surface);
        EXPECT_EQ(Sorted(surface.TakeDirty()), change.expected);
    }
}
