// Notices that the connection to the X server broke, before Qt does: Qt
// finds out a moment later, in its event loop, and ends the process there.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace toolkit::qt {

#ifdef WHITEOUT_X11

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

class X11ConnectionWatch {
public:
    explicit X11ConnectionWatch(std::function<void()>) { }
};

#endif

}
