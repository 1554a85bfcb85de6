/*
 * Connects a toolkit window to a canvas that the page keeps. The page numbers each canvas it
 * creates, and the window registers under that number so the backend can route queued events to
 * Dispatch. Present hands the page the changed rectangles straight from the surface's memory.
 */
#include "toolkit/web/WebWindow.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

// The functions below are JavaScript, which the formatter would break.
// clang-format off
EM_JS(int, WebCreateWindow, (int width, int height), { return whiteoutPage.createWindow(width, height); });
EM_JS(void, WebDestroyWindow, (int window), { whiteoutPage.destroyWindow(window); });
EM_JS(void, WebShowWindow, (int window, int visible), { whiteoutPage.showWindow(window, visible != 0); });
EM_JS(void, WebSetTitle, (const char* text, int length),
    { whiteoutPage.setTitle(HEAPU8.subarray(text, text + length)); });
// The subarray runs from the rectangle's first pixel to the end of the heap, so it is not bounded
// to the rectangle. Stride is passed as the surface's width in pixels.
EM_JS(void, WebPresent, (int window, const void* pixels, int stride, int x, int y, int width, int height),
    { whiteoutPage.present(window, HEAPU8.subarray(pixels), stride, x, y, width, height); });
// clang-format on

namespace toolkit::web {

namespace {

MouseButton ButtonOf(int domButton)
{
    // DOM numbering: 0 is primary, 1 auxiliary (middle) and 2 secondary (right). Any other button,
    // such as 3 or 4, is reported as Left.
    return domButton == 1 ? MouseButton::Middle : domButton == 2 ? MouseButton::Right
                                                                 : MouseButton::Left;
}

}

WebWindow::WebWindow(const WindowOptions& options, WindowEvents& events, std::map<int, WebWindow*>& windows)
    : m_events(events)
    , m_windows(windows)
    , m_id(WebCreateWindow(options.ClientWidth, options.ClientHeight))
{
    m_windows[m_id] = this;
}

WebWindow::~WebWindow()
{
    // Removed from the map before the canvas goes, so an event still queued under this number
    // finds no window in the backend and is dropped.
    m_windows.erase(m_id);
    WebDestroyWindow(m_id);
}

void WebWindow::SetTitle(const std::string& text)
{
    // The tab's title drops control characters from what it reports, so the
    // text as it was set is kept here.
    m_title = text;
    WebSetTitle(m_title.data(), int(m_title.size()));
}

void WebWindow::Show() { WebShowWindow(m_id, 1); }

void WebWindow::Hide() { WebShowWindow(m_id, 0); }

void WebWindow::Present(const Surface& client, std::span<const Rect> rects)
{
    for (const Rect& area : rects)
        WebPresent(m_id, client.ScanLine(area.Top) + area.Left, client.Width(), area.Left, area.Top, area.Width(),
            area.Height());
}

void WebWindow::Dispatch(const Event& event)
{
    switch (event.Kind) {
    case ButtonDown:
        m_events.MouseDown(ButtonOf(event.Detail), event.X, event.Y);
        break;
    case ButtonUp:
        m_events.MouseUp(ButtonOf(event.Detail), event.X, event.Y);
        break;
    case Exposure:
        m_events.Exposed();
        break;
    case CloseRequest:
        m_events.CloseRequested();
        break;
    default:
        break;
    }
}

}
