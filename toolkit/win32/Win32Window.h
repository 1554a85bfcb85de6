// The Win32 side of a toolkit window: a fixed frame around a client area that
// shows what the toolkit presented and reports paints, clicks and close
// requests back to it.
#pragma once

#include "toolkit/Backend.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace toolkit::win32 {

// A 32-bit DIB whose first row is the top one: the layout of a Surface.
BITMAPINFO TopDownInfo(int width, int height);

class Win32Window final : public NativeWindow {
public:
    // The window adds itself to windows while it lives, so the backend can
    // find the one that owns an error box. sessionEnding is called when the
    // user's session ends under the window.
    Win32Window(const WindowOptions& options, WindowEvents& events, std::vector<Win32Window*>& windows,
        std::function<void()> sessionEnding);
    ~Win32Window() override;

    void SetTitle(const std::string& text) override;
    std::string Title() const override;
    void SetIcon(const Surface& icon) override;
    void Show() override;
    void Hide() override;
    void Present(const Surface& client, std::span<const Rect> rects) override;

    HWND Handle() const { return m_handle; }

    // The class every window shares, registered before the first window and
    // unregistered after the last.
    static void RegisterWindowClass(HICON icon);
    static void UnregisterWindowClass();

private:
    static LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ReportMouse(UINT message, LPARAM lParam);

    WindowEvents& m_events;
    std::vector<Win32Window*>& m_windows;
    std::function<void()> m_sessionEnding;
    HWND m_handle = nullptr;
    HICON m_icon = nullptr;
    // The window's own device context (its class asks for one), kept for
    // its whole life so a present costs no look-up.
    HDC m_dc = nullptr;
};

// An icon with its transparency, made from a surface; the caller destroys it.
HICON IconFromSurface(const Surface& icon);

}
