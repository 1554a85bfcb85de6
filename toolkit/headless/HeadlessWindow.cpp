#include "toolkit/headless/HeadlessWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace toolkit {

namespace {
// Prints the broken promise and the offending rectangle, then aborts.
[[noreturn]] void Broken(const char* promise, const Rect& rect)
{
    std::fprintf(stderr, "Present broke its promise of %s: {%d,%d,%d,%d}\n", promise, rect.Left, rect.Top, rect.Right,
        rect.Bottom);
    std::abort();
}
}

HeadlessWindow::HeadlessWindow(const WindowOptions& options, WindowEvents& events)
    : Screen(options.ClientWidth, options.ClientHeight, 0xFF000000)
    , Options(options)
    , m_events(events)
{
}

void HeadlessWindow::SetTitle(const std::string& text)
{
    m_title = text;
    // Counted on every call, even when the text is unchanged.
    ++TitleChanges;
}

void HeadlessWindow::Show()
{
    Visible = true;
    m_events.Exposed();
}

void HeadlessWindow::Present(const Surface& client, std::span<const Rect> rects)
{
    ++Presents;
    // Every test of the toolkit goes through here: a rectangle that breaks
    // the promise ends the test at once, before it could write astray.
    if (client.Width() != Screen.Width() || client.Height() != Screen.Height())
        Broken("a client surface the size of the window", client.Bounds());
    for (const Rect& rect : rects) {
        // Rectangles are checked one at a time, so those before a bad one are already copied.
        if (rect.Empty() || !client.Bounds().Contains(rect))
            Broken("rectangles within the client surface, none empty", rect);
        // Right and Bottom are exclusive: {2,1,5,3} copies columns 2 to 4 of rows 1 and 2.
        for (int y = rect.Top; y < rect.Bottom; ++y)
            std::copy(client.ScanLine(y) + rect.Left, client.ScanLine(y) + rect.Right, Screen.ScanLine(y) + rect.Left);
    }
}

void HeadlessWindow::Click(int x, int y, MouseButton button)
{
    // A press, then a release at the same point, with nothing in between.
    m_events.MouseDown(button, x, y);
    m_events.MouseUp(button, x, y);
}

}
