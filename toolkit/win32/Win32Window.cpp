#include "toolkit/win32/Win32Window.h"

#include "toolkit/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace toolkit::win32 {

namespace {

constexpr wchar_t ClassName[] = L"TForm";

DWORD StyleFor(const WindowOptions& options)
{
    DWORD style = WS_OVERLAPPED | WS_CAPTION;
    if (options.SystemMenu)
        style |= WS_SYSMENU;
    if (options.MinimizeBox)
        style |= WS_MINIMIZEBOX;
    if (options.MaximizeBox)
        style |= WS_MAXIMIZEBOX;
    if (!options.FixedSize)
        style |= WS_THICKFRAME;
    return style;
}

// Button messages carry signed client coordinates in the low and high words.
int LowSigned(LPARAM value) { return short(LOWORD(value)); }
int HighSigned(LPARAM value) { return short(HIWORD(value)); }

}

BITMAPINFO TopDownInfo(int width, int height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

void Win32Window::RegisterWindowClass(HICON icon)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The form's own colour, wherever nothing has been presented yet.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = ClassName;
    RegisterClassExW(&windowClass);
}

void Win32Window::UnregisterWindowClass()
{
    UnregisterClassW(ClassName, GetModuleHandleW(nullptr));
}

Win32Window::Win32Window(const WindowOptions& options, WindowEvents& events, std::vector<Win32Window*>& windows,
    std::function<void()> sessionEnding)
    : m_events(events)
    , m_windows(windows)
    , m_sessionEnding(std::move(sessionEnding))
{
    // The frame is the window system's: the outer size is whatever holds
    // exactly the client area asked for.
    const DWORD style = StyleFor(options);
    RECT outer { 0, 0, options.ClientWidth, options.ClientHeight };
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    m_handle = CreateWindowExW(0, ClassName, L"", style, options.Left, options.Top, outer.right - outer.left,
        outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_handle)
        throw EWindowUnavailable("CreateWindowExW failed");
    m_dc = GetDC(m_handle);
    m_windows.push_back(this);
}

Win32Window::~Win32Window()
{
    std::erase(m_windows, this);
    // From here on the window reports nothing: the toolkit has let go of it.
    SetWindowLongPtrW(m_handle, GWLP_USERDATA, 0);
    DestroyWindow(m_handle);
    if (m_icon)
        DestroyIcon(m_icon);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // Messages arrive before CreateWindowExW returns the handle.
        auto* created = static_cast<Win32Window*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->m_handle = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!window)
        return DefWindowProcW(handle, message, wParam, lParam);
    return window->OnMessage(message, wParam, lParam);
}

LRESULT Win32Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Every paint covers its whole area, so there is nothing to erase.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(m_handle, &paint);
        EndPaint(m_handle, &paint);
        // Uncovered or restored: the toolkit repaints and presents the whole
        // client area, which leaves nothing stale to copy here first.
        m_events.Exposed();
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        ReportMouse(message, lParam);
        return 0;
    case WM_ENDSESSION:
        // The session is ending: the process is ended once this returns.
        if (wParam && m_sessionEnding) {
            // The toolkit destroys this window in answer.
            const std::function<void()> ending = m_sessionEnding;
            ending();
        }
        return 0;
    case WM_CLOSE:
        // The toolkit decides, and may destroy this window in answer: nothing
        // here touches it afterwards.
        m_events.CloseRequested();
        return 0;
    default:
        return DefWindowProcW(m_handle, message, wParam, lParam);
    }
}

void Win32Window::ReportMouse(UINT message, LPARAM lParam)
{
    const int x = LowSigned(lParam);
    const int y = HighSigned(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Captured, so the release reaches this window wherever it happens.
        SetCapture(m_handle);
        m_events.MouseDown(message == WM_LBUTTONDOWN ? MouseButton::Left
                : message == WM_RBUTTONDOWN          ? MouseButton::Right
                                                     : MouseButton::Middle,
            x, y);
        break;
    default:
        if (GetCapture() == m_handle && !(GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0))
            ReleaseCapture();
        m_events.MouseUp(message == WM_LBUTTONUP ? MouseButton::Left
                : message == WM_RBUTTONUP        ? MouseButton::Right
                                                 : MouseButton::Middle,
            x, y);
        break;
    }
}

void Win32Window::SetTitle(const std::string& text)
{
    // The window system takes the title as a C string: it ends at a NUL.
    SetWindowTextA(m_handle, text.c_str());
}

std::string Win32Window::Title() const
{
    // The length can be overstated when the window holds wide text; the copy
    // tells the real one.
    std::string title(std::size_t(GetWindowTextLengthA(m_handle)) + 1, '\0');
    const int copied = GetWindowTextA(m_handle, title.data(), int(title.size()));
    title.resize(std::size_t(std::max(copied, 0)));
    return title;
}

void Win32Window::SetIcon(const Surface& icon)
{
    HICON made = IconFromSurface(icon);
    SendMessageW(m_handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(made));
    SendMessageW(m_handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(made));
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon = made;
}

void Win32Window::Show()
{
    ShowWindow(m_handle, SW_SHOWNORMAL);
    UpdateWindow(m_handle);
}

void Win32Window::Hide()
{
    ShowWindow(m_handle, SW_HIDE);
}

void Win32Window::Present(const Surface& client, std::span<const Rect> rects)
{
    for (const Rect& area : rects) {
        // The surface's rows are 32-bit BGRA, a top-down DIB as they are. The
        // DIB handed over starts at the rectangle's first row and is exactly
        // as tall, which keeps its source rows unambiguous.
        const BITMAPINFO info = TopDownInfo(client.Width(), area.Height());
        SetDIBitsToDevice(m_dc, area.Left, area.Top, DWORD(area.Width()), DWORD(area.Height()), area.Left, 0, 0,
            UINT(area.Height()), client.ScanLine(area.Top), &info, DIB_RGB_COLORS);
    }
}

HICON IconFromSurface(const Surface& icon)
{
    const int width = std::max(icon.Width(), 1);
    const int height = std::max(icon.Height(), 1);
    const BITMAPINFO info = TopDownInfo(width, height);
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Windows falls back to the mask when no pixel has alpha, so the mask
    // carries the transparency too: a set bit lets the screen show through.
    const int maskRowBytes = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> mask(std::size_t(maskRowBytes) * std::size_t(height), 0xFF);
    auto* pixels = static_cast<Surface::Pixel*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Surface::Pixel pixel = y < icon.Height() && x < icon.Width() ? icon.ScanLine(y)[x] : 0;
            const bool opaque = (pixel >> 24) >= 0x80;
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = opaque ? pixel : 0;
            if (opaque)
                mask[std::size_t(y * maskRowBytes + x / 8)] &= std::uint8_t(~(0x80 >> (x % 8)));
        }
    }
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, mask.data());
    ICONINFO iconInfo {};
    iconInfo.fIcon = TRUE;
    iconInfo.hbmMask = maskBitmap;
    iconInfo.hbmColor = colour;
    HICON made = CreateIconIndirect(&iconInfo);
    DeleteObject(maskBitmap);
    DeleteObject(colour);
    return made;
}

}
