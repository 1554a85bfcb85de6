// The headless window: it keeps the pixels it was last shown, and takes
// input from the test that drives it.
#pragma once

#include "toolkit/Backend.h"

#include <string>

namespace toolkit {

class HeadlessWindow : public NativeWindow {
public:
    explicit HeadlessWindow(const WindowOptions& options, WindowEvents& events);

    void SetTitle(const std::string& text) override;
    std::string Title() const override { return m_title; }
    void SetIcon(const Surface& icon) override { IconImage = icon; }
    void Show() override;
    void Hide() override { Visible = false; }
    void Present(const Surface& client, std::span<const Rect> rects) override;

    // What a person would see: the client pixels as last presented.
    Surface Screen;
    Surface IconImage;
    WindowOptions Options;
    bool Visible = false;
    int Presents = 0;
    int TitleChanges = 0;

    // Input, as the window system would deliver it.
    void Click(int x, int y, MouseButton button = MouseButton::Left);
    void Expose() { m_events.Exposed(); }
    void RequestClose() { m_events.CloseRequested(); }
    WindowEvents& Events() { return m_events; }

private:
    WindowEvents& m_events;
    std::string m_title;
};

}
