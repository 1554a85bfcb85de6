// Presenting changed client pixels straight to the window system, past Qt's
// paint and flush path, where the platform allows it. Qt still owns the window
// and paints whole repaints and exposes itself.
#pragma once

#include "toolkit/Surface.h"

#include <memory>
#include <span>

class QWidget;

namespace toolkit::qt {

class DirectPresent {
public:
    virtual ~DirectPresent() = default;
    // Shows the rectangles of the client surface on the widget's window at
    // once. False when it cannot right now (a scaled screen): Qt paints them.
    virtual bool Put(const Surface& client, std::span<const Rect> rects) = 0;
};

// Null where the platform offers no direct path, or the native window's pixel
// format is not the surface's. The widget's native window must exist and
// outlive the result.
std::unique_ptr<DirectPresent> CreateDirectPresent(QWidget& widget);

}
