/*
 * Keeps a registry of picture kinds, each a factory with its file extensions stored in lower case,
 * and creates pictures from it by class name or by file extension. TPicture either loads a file
 * through the kind its extension selects, or reads stored data that begins with a length-prefixed
 * class name. Both routes finish in Assign, which replaces the held graphic and then calls
 * OnChange. TCanvas::Ellipse fills each visible row of the ellipse, giving the pen to a one-pixel
 * ring and the brush to the rest, then marks the visible area changed.
 */
#include "toolkit/Graphics.h"

#include "toolkit/Exceptions.h"
#include "toolkit/Text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace toolkit {

namespace {

struct GraphicKind {
    std::vector<std::string> Extensions;
    GraphicFactory Factory;
};

// Built on first use, so a kind registered from another file's static initializer still finds the
// map constructed.
std::map<std::string, GraphicKind>& GraphicKinds()
{
    static std::map<std::string, GraphicKind> kinds;
    return kinds;
}

}

void RegisterGraphicClass(const std::string& className, std::initializer_list<std::string> extensions,
    GraphicFactory factory)
{
    GraphicKind kind { {}, std::move(factory) };
    for (const std::string& extension : extensions)
        kind.Extensions.push_back(AsciiLowered(extension));
    GraphicKinds()[className] = std::move(kind);
}

std::unique_ptr<TGraphic> CreateGraphicByClassName(const std::string& className)
{
    auto found = GraphicKinds().find(className);
    if (found == GraphicKinds().end())
        throw EInvalidGraphic("Unknown picture class " + className);
    return found->second.Factory();
}

std::unique_ptr<TGraphic> CreateGraphicByFileName(const std::string& fileName)
{
    std::size_t dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : AsciiLowered(fileName.substr(dot + 1));
    // The map is walked in class-name order, so when two kinds claim one extension the name that
    // sorts first wins; a name without a dot yields an empty extension.
    for (const auto& [name, kind] : GraphicKinds()) {
        if (std::find(kind.Extensions.begin(), kind.Extensions.end(), extension) != kind.Extensions.end())
            return kind.Factory();
    }
    throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
}

Bytes ReadWholeFile(const std::string& path, std::size_t maxBytes)
{
    std::optional<Bytes> content = ReadRegularFile(NativePath(path), maxBytes);
    if (!content)
        throw EFOpenError(FormatErrorMessage("ファイル %s は開けません", path));
    return std::move(*content);
}

void TPicture::LoadFromFile(const std::string& path)
{
    // The kind is chosen and the file read before Assign, so a throw from either leaves the old
    // graphic held.
    std::unique_ptr<TGraphic> graphic = CreateGraphicByFileName(path);
    graphic->LoadFromBytes(ReadWholeFile(path));
    Assign(std::move(graphic));
}

void TPicture::ReadData(std::span<const std::uint8_t> data)
{
    // data[0] is the class name's length: for {3,'A','B','C',...} the name is "ABC" and the kind's
    // data starts at index 4.
    if (data.empty() || data.size() < 1u + data[0])
        throw EReadError("Picture data ends inside its class name");
    std::string className(data.begin() + 1, data.begin() + 1 + data[0]);
    std::unique_ptr<TGraphic> graphic = CreateGraphicByClassName(className);
    std::span<const std::uint8_t> rest = data.subspan(1u + data[0]);
    // The kind must use exactly the remaining bytes; any left over make the whole picture fail.
    if (graphic->ReadData(rest) != rest.size())
        throw EReadError("Picture data has bytes after its picture");
    Assign(std::move(graphic));
}

void TPicture::Assign(std::unique_ptr<TGraphic> graphic)
{
    m_graphic = std::move(graphic);
    if (OnChange)
        OnChange();
}

TColor TCanvas::Pixel(int x, int y) const
{
    // Outside the surface PixelAt gives 0, which reads back as black.
    return Surface::ToColor(m_surface.PixelAt(x, y));
}

namespace {

// Doubled coordinates keep every pixel centre and box centre on integers, so
// whether a pixel lies inside is decided exactly: pixel (x, y) is inside when
// its centre lies within the ellipse inscribed in the box.
struct DoubledEllipse {
    long long CentreX, CentreY; // x1 + x2, y1 + y2
    long long AxisX, AxisY;     // x2 - x1, y2 - y1

    // Example for the box (0,0)-(4,4), with centre 4 and axes 4: pixel (0,1) has dx -3 and dy -1,
    // giving 160 ≤ 256, so it is inside; pixel (0,0) gives 288, so it is outside.
    bool Inside(long long x, long long y) const
    {
        // A box one or two pixels across gives the inner ellipse a zero or negative axis, so every
        // pixel of such a box is drawn with the pen.
        if (AxisX <= 0 || AxisY <= 0)
            return false;
        long long dx = 2 * x + 1 - CentreX;
        long long dy = 2 * y + 1 - CentreY;
        // Exact in 64 bits while the box fits in 32767 pixels; beyond that no
        // screen shows the difference.
        if (AxisX <= 32767 && AxisY <= 32767)
            return dx * dx * AxisY * AxisY + dy * dy * AxisX * AxisX <= AxisX * AxisX * AxisY * AxisY;
        long double fx = (long double)dx / (long double)AxisX;
        long double fy = (long double)dy / (long double)AxisY;
        return fx * fx + fy * fy <= 1.0L;
    }
};

}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    // Reversed corners are normalised, so (4,4,0,0) draws the same as (0,0,4,4).
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    Rect box { x1, y1, x2, y2 };
    Rect visible = box.Intersected(m_surface.Bounds());
    if (box.Empty() || visible.Empty())
        return;

    // The pen draws a one-pixel outline just inside the box: the pixels of
    // the ellipse that the ellipse of the box shrunk by one on each side
    // leaves out. The brush fills the rest.
    DoubledEllipse outer { (long long)x1 + x2, (long long)y1 + y2, (long long)x2 - x1, (long long)y2 - y1 };
    // Shrinking each doubled axis by 2 moves each edge in by one pixel around the same centre.
    DoubledEllipse inner { outer.CentreX, outer.CentreY, outer.AxisX - 2, outer.AxisY - 2 };
    const Surface::Pixel pen = Surface::FromColor(Pen.Color);
    const Surface::Pixel brush = Surface::FromColor(Brush.Color);
    const long double halfWidth = (long double)outer.AxisX / 2;
    const long double centreX = (long double)outer.CentreX / 2;

    for (int y = visible.Top; y < visible.Bottom; ++y) {
        // Start from the analytic span and settle its ends exactly.
        long double dy = (long double)(2LL * y + 1 - outer.CentreY) / (long double)outer.AxisY;
        // The ellipse's half-width at this row's centre in pixels; rows at or beyond the vertical
        // axis get 0.
        long double extent = dy * dy < 1 ? halfWidth * std::sqrt(1 - dy * dy) : 0;
        // Subtracting 0.5 turns a centre coordinate into a pixel index, since pixel x is centred
        // at x + 0.5; both ends stay within the box.
        long long left = std::max<long long>((long long)std::floor(centreX - extent - 0.5L), x1);
        long long right = std::min<long long>((long long)std::ceil(centreX + extent - 0.5L), (long long)x2 - 1);
        // The inward walks drop end pixels the rounded span wrongly took in, the outward walks add
        // ones it missed, so the exact Inside test settles both ends; a row with no inside pixel
        // ends with left > right and draws nothing.
        while (left <= right && !outer.Inside(left, y))
            ++left;
        while (right >= left && !outer.Inside(right, y))
            --right;
        while (left > x1 && outer.Inside(left - 1, y))
            --left;
        while (right + 1 < x2 && outer.Inside(right + 1, y))
            ++right;
        long long from = std::max<long long>(left, visible.Left);
        long long to = std::min<long long>(right, visible.Right - 1);
        Surface::Pixel* line = m_surface.ScanLine(y);
        for (long long x = from; x <= to; ++x)
            line[x] = inner.Inside(x, y) ? brush : pen;
    }
    // One rectangle covers every row written, instead of tracking each pixel.
    m_surface.MarkDirty(visible);
}

}
