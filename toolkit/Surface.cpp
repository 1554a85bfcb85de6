#include "toolkit/Surface.h"

#include <algorithm>

namespace toolkit {

namespace {
// Past this many separate rectangles a present is cheaper as one bounding box.
constexpr std::size_t MaxDirtyRects = 16;
}

Surface::Surface(int width, int height, Pixel fill)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(std::size_t(m_width) * std::size_t(m_height), fill)
{
}

Surface::Pixel Surface::PixelAt(int x, int y) const
{
    return Bounds().Contains(x, y) ? ScanLine(y)[x] : 0;
}

void Surface::FillRect(const Rect& rect, Pixel value)
{
    Rect clipped = rect.Intersected(Bounds());
    for (int y = clipped.Top; y < clipped.Bottom; ++y)
        std::fill(ScanLine(y) + clipped.Left, ScanLine(y) + clipped.Right, value);
    MarkDirty(clipped);
}

void Surface::MarkDirty(const Rect& rect)
{
    Rect clipped = rect.Intersected(Bounds());
    if (clipped.Empty())
        return;
    for (const Rect& existing : m_dirty) {
        if (existing.Contains(clipped))
            return;
    }
    m_dirty.push_back(clipped);
    if (m_dirty.size() > MaxDirtyRects) {
        Rect bounding;
        for (const Rect& dirty : m_dirty)
            bounding = bounding.United(dirty);
        m_dirty.assign(1, bounding);
    }
}

bool Surface::Absorbs(Rect& existing, int x, int y)
{
    if (ExtendsLine(existing, x, y))
        return true;
    // Lines grow at their start too.
    if (y == existing.Top && x == existing.Left - 1 && existing.Height() == 1) {
        --existing.Left;
        return true;
    }
    if (x == existing.Left && y == existing.Top - 1 && existing.Width() == 1) {
        --existing.Top;
        return true;
    }
    return existing.Contains(x, y);
}

void Surface::AddDirtyPixel(int x, int y)
{
    // The rectangle that takes a pixel moves to where the search starts, and
    // the search for the next pixel starts after it: strips drawn in turn,
    // like the border noise's four, are then each found at the first look.
    const std::size_t count = m_dirty.size();
    const std::size_t first = m_nextLook < count ? m_nextLook : 0;
    std::size_t i = first;
    for (std::size_t looked = 0; looked < count; ++looked) {
        if (Absorbs(m_dirty[i], x, y)) {
            if (i != first)
                std::swap(m_dirty[i], m_dirty[first]);
            m_nextLook = first + 1 < count ? first + 1 : 0;
            return;
        }
        i = i + 1 < count ? i + 1 : 0;
    }
    MarkDirty({ x, y, x + 1, y + 1 });
}

std::vector<Rect> Surface::TakeDirty()
{
    std::vector<Rect> taken;
    taken.swap(m_dirty);
    return taken;
}

}
