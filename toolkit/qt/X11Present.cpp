// Client pixels put straight onto the widget's X11 window. The border noise is
// four thin strips every 60 ms; through Qt each pass went through the backing
// store (a round trip to the server before painting, a thread pool for the
// blits, a flush), several times what the server needs to show the strips.
#include "toolkit/qt/DirectPresent.h"
#include "toolkit/qt/X11Connection.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>
#include <vector>

namespace toolkit::qt {

namespace {

// The fixed part of a PutImage request, with room for the longer header
// that big requests use.
constexpr std::size_t PutImageHeaderBytes = 32;

// Surface pixels go to the server as they are: 32 bits each, in the host's
// byte order, red, green and blue in the low three bytes.
bool TakesSurfacePixels(const xcb_setup_t* setup, const xcb_visualtype_t& visual, std::uint8_t depth)
{
    const auto hostOrder = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                      : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != hostOrder || (depth != 24 && depth != 32))
        return false;
    if (visual._class != XCB_VISUAL_CLASS_TRUE_COLOR || visual.red_mask != 0xFF0000u
        || visual.green_mask != 0x00FF00u || visual.blue_mask != 0x0000FFu)
        return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    }
    return false;
}

// The depth of the window's visual, when that visual takes surface pixels.
std::optional<std::uint8_t> SurfaceDepth(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes
        = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes)
        return std::nullopt;
    const xcb_visualid_t visualId = attributes->visual;
    std::free(attributes);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id != visualId)
                    continue;
                if (!TakesSurfacePixels(setup, *visuals.data, depths.data->depth))
                    return std::nullopt;
                return depths.data->depth;
            }
        }
    }
    return std::nullopt;
}

class X11Present final : public DirectPresent {
public:
    X11Present(QWidget& widget, xcb_connection_t* connection, std::uint8_t depth)
        : m_widget(widget)
        , m_connection(connection)
        , m_gc(xcb_generate_id(connection))
        , m_depth(depth)
        , m_maxRowBytes(std::size_t(xcb_get_maximum_request_length(connection)) * 4 - PutImageHeaderBytes)
    {
        const std::uint32_t noExposures = 0;
        xcb_create_gc(m_connection, m_gc, xcb_window_t(m_widget.internalWinId()), XCB_GC_GRAPHICS_EXPOSURES,
            &noExposures);
    }
    ~X11Present() override
    {
        // A widget may outlive the application, and the connection with it.
        if (qGuiApp)
            xcb_free_gc(m_connection, m_gc);
    }

    bool Put(std::span<const Patch> patches) override;

private:
    void PutPatch(xcb_window_t window, const Patch& patch);

    QWidget& m_widget;
    xcb_connection_t* m_connection;
    xcb_gcontext_t m_gc;
    std::uint8_t m_depth;
    // The most pixel bytes one request can carry.
    std::size_t m_maxRowBytes;
};

bool X11Present::Put(std::span<const Patch> patches)
{
    const auto window = xcb_window_t(m_widget.internalWinId());
    // On a scaled screen a client pixel covers several of the window's; a
    // row wider than one request is left to Qt too.
    if (!window || m_widget.devicePixelRatioF() != 1.0)
        return false;
    for (const Patch& patch : patches) {
        if (std::size_t(patch.Area.Width()) * sizeof(Surface::Pixel) > m_maxRowBytes)
            return false;
    }
    for (const Patch& patch : patches)
        PutPatch(window, patch);
    // Shown now, not when Qt next flushes the connection.
    xcb_flush(m_connection);
    return true;
}

void X11Present::PutPatch(xcb_window_t window, const Patch& patch)
{
    const Rect& area = patch.Area;
    const auto width = std::size_t(area.Width());
    const std::size_t rowBytes = width * sizeof(Surface::Pixel);
    const int rowsPerRequest = int(std::max<std::size_t>(m_maxRowBytes / rowBytes, 1));
    for (int top = area.Top; top < area.Bottom; top += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, area.Bottom - top);
        const Surface::Pixel* first = patch.Pixels.data() + std::size_t(top - area.Top) * width;
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, m_gc, std::uint16_t(width), std::uint16_t(rows),
            std::int16_t(area.Left), std::int16_t(top), 0, m_depth, std::uint32_t(rowBytes * std::size_t(rows)),
            reinterpret_cast<const std::uint8_t*>(first));
    }
}

}

std::unique_ptr<DirectPresent> CreateDirectPresent(QWidget& widget)
{
    xcb_connection_t* connection = QtX11Connection();
    const auto window = xcb_window_t(widget.internalWinId());
    if (!connection || !window || xcb_connection_has_error(connection))
        return nullptr;
    const std::optional<std::uint8_t> depth = SurfaceDepth(connection, window);
    if (!depth)
        return nullptr;
    return std::make_unique<X11Present>(widget, connection, *depth);
}

}
