// Notices that the connection to the X server broke, before Qt does: Qt
// finds out a moment later, in its event loop, and ends the process there.
// And waits a moment for an X server that is not ready yet at start.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace toolkit::qt {

#ifdef WHITEOUT_X11

// Qt's own connection to the X server; nullptr where Qt runs on another of
// its platforms (offscreen, Wayland) with the same build.
xcb_connection_t* QtX11Connection();

// Where Qt is to run on X11, tries to connect to the display until it answers
// or the patience runs out: a session that is still starting may refuse the
// first connections. Qt then connects by itself, and fails as before. The
// connection that answered is kept until the probe goes, after Qt has its
// own: an X server may refuse a connection made just as another one closes.
class DisplayProbe {
public:
    explicit DisplayProbe(std::chrono::milliseconds patience);
    ~DisplayProbe();

    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

private:
    xcb_connection_t* m_connection = nullptr;
};

class X11ConnectionWatch {
public:
    // Calls onBroken from the event loop, a running error box's included,
    // once the connection has broken. Watches nothing when Qt does not run
    // on X11.
    explicit X11ConnectionWatch(std::function<void()> onBroken);
    ~X11ConnectionWatch();

    X11ConnectionWatch(const X11ConnectionWatch&) = delete;
    X11ConnectionWatch& operator=(const X11ConnectionWatch&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

#else

class DisplayProbe {
public:
    explicit DisplayProbe(std::chrono::milliseconds) { }
};

class X11ConnectionWatch {
public:
    explicit X11ConnectionWatch(std::function<void()>) { }
};

#endif

}
