// A pixel buffer: the window's client surface, an icon, a decoded picture.
// It remembers which rectangles changed since the last TakeDirty, so a
// backend presents only those.
#pragma once

#include "toolkit/Types.h"

#include <cstdint>
#include <vector>

namespace toolkit {

class Surface {
public:
    // Pixels are 0xAARRGGBB, the layout most window systems blit directly.
    using Pixel = std::uint32_t;

    Surface() = default;
    Surface(int width, int height, Pixel fill = 0xFF000000);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rect Bounds() const { return { 0, 0, m_width, m_height }; }

    const Pixel* Bits() const { return m_pixels.data(); }
    Pixel* ScanLine(int y) { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }
    const Pixel* ScanLine(int y) const { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }

    // Writes outside the surface are clipped away. Inline, with the common
    // case of the change tracking: the border noise sets four strips of
    // single pixels, in turn, on every pass. The pixel is stored last, since
    // a store through a Pixel may alias every int the tracking reads.
    void SetPixel(int x, int y, Pixel value)
    {
        if (unsigned(x) >= unsigned(m_width) || unsigned(y) >= unsigned(m_height))
            return;
        if (m_nextLook < m_dirty.size() && ExtendsLine(m_dirty[m_nextLook], x, y)) {
            if (++m_nextLook == m_dirty.size())
                m_nextLook = 0;
        } else {
            AddDirtyPixel(x, y);
        }
        m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = value;
    }
    Pixel PixelAt(int x, int y) const;
    void FillRect(const Rect& rect, Pixel value);
    // Marks a rectangle changed after writing through ScanLine.
    void MarkDirty(const Rect& rect);

    // The changed rectangles since the last call, clipped; a long run of
    // single pixels along a line collapses into one rectangle.
    std::vector<Rect> TakeDirty();
    bool HasDirty() const { return !m_dirty.empty(); }

    static constexpr Pixel FromColor(TColor color)
    {
        return 0xFF000000u | Pixel(RedOf(color)) << 16 | Pixel(GreenOf(color)) << 8 | BlueOf(color);
    }
    static constexpr TColor ToColor(Pixel pixel)
    {
        return ColorFromRGB(std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel));
    }

private:
    // Grows a one-pixel line by the pixel just past its end.
    static bool ExtendsLine(Rect& line, int x, int y)
    {
        if (y == line.Top && x == line.Right && line.Height() == 1) {
            ++line.Right;
            return true;
        }
        if (x == line.Left && y == line.Bottom && line.Width() == 1) {
            ++line.Bottom;
            return true;
        }
        return false;
    }
    // Whether the rectangle covers the pixel, grown by it where that keeps it
    // a line: a line of border noise stays a line. A pixel that grows a
    // rectangle lies outside it, so growing is tried first.
    static bool Absorbs(Rect& existing, int x, int y);
    void AddDirtyPixel(int x, int y);

    int m_width = 0;
    int m_height = 0;
    std::vector<Pixel> m_pixels;
    std::vector<Rect> m_dirty;
    // Where AddDirtyPixel looks first.
    std::size_t m_nextLook = 0;
};

}
