// The backend contract on the Qt backend, reached from outside as QTest
// would: input is synthesised on the window's widget. On X11 the pixels and
// the title are read back from the X server, which is what a person sees
// (changed pixels go to the window past Qt's painting); elsewhere from Qt's
// own copy of the window.
#include "tests/contract/BackendContract.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#ifdef WHITEOUT_X11
#include "toolkit/qt/X11Connection.h"

#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

using namespace toolkit;
using contract::BackendContract;

namespace {

// Generous: waits end as soon as their condition holds.
constexpr int GiveUpMs = 20000;

#ifdef WHITEOUT_X11

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The window's pixels as the server holds them, decoded with the server's
// own description of its image format (byte order, bits per pixel, padding,
// colour masks), so that a present in another layout shows as wrong colours.
Surface ServerPixels(xcb_connection_t* connection, xcb_window_t window, int width, int height)
{
    ReplyPtr<xcb_get_image_reply_t> image(xcb_get_image_reply(connection,
                                              xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                  std::uint16_t(width), std::uint16_t(height), ~0u),
                                              nullptr),
        &std::free);
    // Here a skip would hide the fault: the window is there to be read.
    if (!image)
        throw std::runtime_error("the X server gives no image of the window");
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int bitsPerPixel = 0, pad = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == image->depth) {
            bitsPerPixel = formats.data->bits_per_pixel;
            pad = formats.data->scanline_pad;
        }
    }
    const xcb_visualtype_t* visual = nullptr;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem && !visual; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == image->visual)
                    visual = visuals.data;
    if (bitsPerPixel != 32 || !visual)
        throw std::runtime_error("the X server's image format is not one this probe reads");
    const int stride = (width * bitsPerPixel + pad - 1) / pad * pad / 8;
    const std::uint8_t* bytes = xcb_get_image_data(image.get());
    if (xcb_get_image_data_length(image.get()) < stride * height)
        throw std::runtime_error("the X server's image of the window is short");
    const auto channel = [](std::uint32_t value, std::uint32_t mask) {
        int shift = 0;
        while (mask && !(mask >> shift & 1))
            ++shift;
        return (value & mask) >> shift;
    };
    Surface pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* at = bytes + y * stride + x * 4;
            const std::uint32_t value = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST
                ? std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24
                : std::uint32_t(at[3]) | std::uint32_t(at[2]) << 8 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[0]) << 24;
            pixels.SetPixel(x, y,
                0xFF000000u | channel(value, visual->red_mask) << 16 | channel(value, visual->green_mask) << 8
                    | channel(value, visual->blue_mask));
        }
    return pixels;
}

// The title a window manager shows: _NET_WM_NAME, UTF-8 of the Latin-1 text.
std::string ServerTitle(xcb_connection_t* connection, xcb_window_t window)
{
    const char name[] = "_NET_WM_NAME";
    ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr), &std::free);
    if (!atom)
        throw std::runtime_error("the X server knows no _NET_WM_NAME");
    ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr),
        &std::free);
    if (!property)
        throw std::runtime_error("_NET_WM_NAME cannot be read");
    const QByteArray utf8(static_cast<const char*>(xcb_get_property_value(property.get())),
        xcb_get_property_value_length(property.get()));
    return QString::fromUtf8(utf8).toLatin1().toStdString();
}

#endif

class QtProbe final : public contract::BackendProbe {
public:
    QtProbe()
        : m_backend(CreatePlatformBackend())
    {
    }

    Backend& TheBackend() override { return *m_backend; }

    bool PumpUntil(const std::function<bool()>& done) override { return QTest::qWaitFor(done, GiveUpMs); }

    // The backend keeps its widget to itself: the new top-level one is it.
    std::unique_ptr<NativeWindow> NewWindow(const WindowOptions& options, WindowEvents& events) override
    {
        const auto before = QApplication::topLevelWidgets();
        const std::set<QWidget*> existing(before.begin(), before.end());
        auto window = m_backend->CreateNativeWindow(options, events);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!existing.contains(widget))
                m_widgets[window.get()] = widget;
        }
        return window;
    }

    void Click(NativeWindow& window, int x, int y, MouseButton button) override
    {
        const Qt::MouseButton qtButton = button == MouseButton::Left ? Qt::LeftButton
            : button == MouseButton::Right                           ? Qt::RightButton
                                                                     : Qt::MiddleButton;
        // Through the native window, as the window system delivers input.
        // (QTest::mouseClick would take (0,0) for "the centre".)
        QWindow* handle = Widget(window).windowHandle();
        const QPointF at(x, y);
        QMouseEvent press(QEvent::MouseButtonPress, at, handle->mapToGlobal(at), qtButton, qtButton, {});
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, handle->mapToGlobal(at), qtButton, {}, {});
        QCoreApplication::sendEvent(handle, &release);
    }

    void RequestClose(NativeWindow& window) override { Widget(window).close(); }

    bool ErrorBoxUp() override { return Box() != nullptr; }

    void DismissErrorBox() override
    {
        if (QMessageBox* box = Box()) {
            const auto buttons = box->buttons();
            if (buttons.isEmpty())
                box->reject();
            else
                buttons.front()->click();
        }
    }

    std::optional<Surface> ShownPixels(NativeWindow& window) override
    {
#ifdef WHITEOUT_X11
        // Qt's own connection: requests on it are ordered, so a read sent
        // after the backend's last request sees its effect.
        if (xcb_connection_t* connection = qt::QtX11Connection()) {
            QWidget& widget = Widget(window);
            return ServerPixels(connection, xcb_window_t(widget.winId()), widget.width(), widget.height());
        }
#endif
        const QImage image = Widget(window).grab().toImage().convertToFormat(QImage::Format_RGB32);
        Surface pixels(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels.SetPixel(x, y, image.pixel(x, y));
        return pixels;
    }

    std::optional<std::string> WindowSystemTitle(NativeWindow& window) override
    {
        QWindow* handle = Widget(window).windowHandle();
        if (!handle)
            return std::nullopt;
#ifdef WHITEOUT_X11
        if (xcb_connection_t* connection = qt::QtX11Connection())
            return ServerTitle(connection, xcb_window_t(handle->winId()));
#endif
        return handle->title().toLatin1().toStdString();
    }

private:
    QWidget& Widget(NativeWindow& window)
    {
        QWidget* widget = m_widgets.at(&window);
        if (!widget)
            throw std::logic_error("the window's widget is gone");
        return *widget;
    }

    static QMessageBox* Box() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

    std::unique_ptr<Backend> m_backend;
    std::map<NativeWindow*, QPointer<QWidget>> m_widgets;
};

// Qt allows one application per process: every check shares one backend,
// destroyed before the process exits.
class ProbeEnvironment : public testing::Environment {
public:
    void SetUp() override { s_probe = std::make_unique<QtProbe>(); }
    void TearDown() override { s_probe.reset(); }
    static inline std::unique_ptr<QtProbe> s_probe;
};
const auto* const environment = testing::AddGlobalTestEnvironment(new ProbeEnvironment);

contract::BackendProbe& TheQtProbe() { return *ProbeEnvironment::s_probe; }

INSTANTIATE_TEST_SUITE_P(Qt, BackendContract,
    testing::Values(contract::BackendUnderTest { "Qt", &TheQtProbe }));

}
