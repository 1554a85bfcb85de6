// Presenting changed client pixels straight to the window system, past Qt's
// paint and flush path, where the platform allows it. Qt still owns the window
// and paints whole repaints and exposes itself.
#pragma once

#include "toolkit/Surface.h"

#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace toolkit::qt {

// The pixels of one presented rectangle of the client, packed row after row
// and opaque.
struct Patch {
    Rect Area;
    std::vector<Surface::Pixel> Pixels;
};

class DirectPresent {
public:
    virtual ~DirectPresent() = default;
    // Shows the patches on the widget's window at once. False when it cannot
    // right now (a scaled screen): Qt paints them.
    virtual bool Put(std::span<const Patch> patches) = 0;
};

// Null where the platform offers no direct path, or the native window's pixel
// format is not the surface's. The widget's native window must exist and
// outlive the result.
std::unique_ptr<DirectPresent> CreateDirectPresent(QWidget& widget);

}
