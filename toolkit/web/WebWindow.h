// A toolkit window on one of the page's canvases.
#pragma once

#include "toolkit/Backend.h"
#include "toolkit/web/WebEvent.h"

#include <map>
#include <string>

namespace toolkit::web {

class WebWindow final : public NativeWindow {
public:
    // The window adds itself to windows, under the page's number for it,
    // while it lives, so the backend can hand it its events.
    WebWindow(const WindowOptions& options, WindowEvents& events, std::map<int, WebWindow*>& windows);
    ~WebWindow() override;

    void SetTitle(const std::string& text) override;
    std::string Title() const override { return m_title; }
    // A page has no window icon, and the tab keeps the site's.
    void SetIcon(const Surface&) override { }
    void Show() override;
    void Hide() override;
    void Present(const Surface& client, std::span<const Rect> rects) override;

    // A click, an expose or a close request the page queued for this window.
    void Dispatch(const Event& event);

private:
    WindowEvents& m_events;
    std::map<int, WebWindow*>& m_windows;
    int m_id;
    std::string m_title;
};

}
