#include "toolkit/qt/X11Connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#include <thread>

namespace toolkit::qt {

DisplayProbe::DisplayProbe(std::chrono::milliseconds patience)
{
    // Only Qt's X11 plugin is waited for, and only for a display that is named.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((platform && *platform && std::string_view(platform).substr(0, 3) != "xcb") || !display || !*display)
        return;
    constexpr std::chrono::milliseconds Pause { 250 };
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) == 0) {
            m_connection = connection;
            return;
        }
        xcb_disconnect(connection);
        if (std::chrono::steady_clock::now() + Pause > deadline)
            return;
        std::this_thread::sleep_for(Pause);
    }
}

DisplayProbe::~DisplayProbe()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_connection_t* QtX11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Qt reads the connection in a thread of its own, which marks the connection
// broken when the server's end closes and only then wakes the event loop; the
// loop runs socket notifiers before Qt's own connection check, so a notifier
// on the connection's socket sees the mark first. It wakes on every reply and
// event too, where the check costs one read of a flag.
X11ConnectionWatch::X11ConnectionWatch(std::function<void()> onBroken)
{
    xcb_connection_t* connection = QtX11Connection();
    if (!connection)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [connection, onBroken = std::move(onBroken)] {
        if (xcb_connection_has_error(connection))
            onBroken();
    });
}

X11ConnectionWatch::~X11ConnectionWatch() = default;

}
