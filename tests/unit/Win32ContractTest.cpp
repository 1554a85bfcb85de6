// The backend contract on the Win32 backend, reached from outside as the
// window system would: input and close requests are posted to the window's
// queue, error boxes found among the thread's dialogs, pixels read back from
// the window's device context. Under Wine it needs an X display.
#include "tests/contract/BackendContract.h"
#include "toolkit/win32/Win32Window.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>

using namespace toolkit;
using contract::BackendContract;

namespace {

// Generous: waits end as soon as their condition holds.
constexpr auto GiveUp = std::chrono::seconds(20);

// Throws logic_error when the window was not made by the Win32 backend.
HWND HandleOf(NativeWindow& window)
{
    auto* win32 = dynamic_cast<win32::Win32Window*>(&window);
    if (!win32)
        throw std::logic_error("not a Win32 window");
    return win32->Handle();
}

// EnumThreadWindows callback: the first visible dialog-class window is written through the LPARAM
// pointer, and returning FALSE stops the enumeration.
BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // Message boxes are dialogs of the system's dialog class.
    if (IsWindowVisible(window) && std::wstring(className) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Searches only the current thread's top-level windows; nullptr when no box is up.
HWND Box()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

class Win32Probe final : public contract::BackendProbe {
public:
    Win32Probe()
        : m_backend(CreatePlatformBackend())
    {
    }

    Backend& TheBackend() override { return *m_backend; }

    // Pumps for up to 20 s, returning as soon as done() holds; the result is done() at the end, so
    // a timeout returns false.
    bool PumpUntil(const std::function<bool()>& done) override
    {
        const auto deadline = std::chrono::steady_clock::now() + GiveUp;
        bool quitSeen = false;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            // Sleeps at most 10 ms waiting for input, then drains the queue, so done() is checked
            // at least every 10 ms.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // A quit belongs to the loop under test, not to this pump.
                if (message.message == WM_QUIT) {
                    quitSeen = true;
                    continue;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        // A swallowed quit is posted again so the loop under test still receives it once.
        if (quitSeen)
            PostQuitMessage(0);
        return done();
    }

    std::unique_ptr<NativeWindow> NewWindow(const WindowOptions& options, WindowEvents& events) override
    {
        return m_backend->CreateNativeWindow(options, events);
    }

    void Click(NativeWindow& window, int x, int y, MouseButton button) override
    {
        const UINT down = button == MouseButton::Left ? WM_LBUTTONDOWN
            : button == MouseButton::Right            ? WM_RBUTTONDOWN
                                                      : WM_MBUTTONDOWN;
        // In Win32 each button-up message comes straight after its button-down, for all three
        // buttons.
        const UINT up = down + 1;
        const WPARAM held = button == MouseButton::Left ? MK_LBUTTON
            : button == MouseButton::Right              ? MK_RBUTTON
                                                        : MK_MBUTTON;
        const LPARAM at = MAKELPARAM(x, y);
        PostMessageW(HandleOf(window), down, held, at);
        // The up message carries no held buttons, since the button is released by then.
        PostMessageW(HandleOf(window), up, 0, at);
    }

    // The close box and Alt+F4 both arrive as the system menu's Close.
    void RequestClose(NativeWindow& window) override { PostMessageW(HandleOf(window), WM_SYSCOMMAND, SC_CLOSE, 0); }

    bool ErrorBoxUp() override { return Box() != nullptr; }

    void DismissErrorBox() override
    {
        // Acts as pressing the box's OK button.
        if (HWND box = Box())
            PostMessageW(box, WM_COMMAND, IDOK, 0);
    }

    std::optional<Surface> ShownPixels(NativeWindow& window) override
    {
        const HWND handle = HandleOf(window);
        RECT client {};
        GetClientRect(handle, &client);
        const int width = client.right, height = client.bottom;
        const BITMAPINFO info = win32::TopDownInfo(width, height);
        void* bits = nullptr;
        // A 32-bit top-down section, so row y starts at y * width with no padding.
        HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(memory, copy);
        HDC dc = GetDC(handle);
        BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        ReleaseDC(handle, dc);
        // GDI may still be writing the section; the flush comes before the bits are read.
        GdiFlush();
        // The alpha byte is forced to opaque because the copied bits do not supply it.
        Surface pixels(width, height);
        const auto* row = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.SetPixel(x, y, 0xFF000000u | row[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
        // The old bitmap is selected back before the DC and the section are deleted.
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(copy);
        return pixels;
    }

    std::optional<std::string> WindowSystemTitle(NativeWindow& window) override
    {
        // The text the window holds, read without a message to the window.
        wchar_t wide[1024] = {};
        const int length = InternalGetWindowText(HandleOf(window), wide, 1024);
        // Up to two bytes per wide character in the ANSI code page, plus one; the string is then
        // cut to the bytes written, so a failed conversion gives an empty string.
        std::string title(std::size_t(length) * 2 + 1, '\0');
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, title.data(), int(title.size()), nullptr, nullptr);
        title.resize(std::size_t(bytes));
        return title;
    }

private:
    std::unique_ptr<Backend> m_backend;
};

// Creates the probe before any test runs and destroys it after all of them, so every test shares
// one backend.
class ProbeEnvironment : public testing::Environment {
public:
    void SetUp() override { s_probe = std::make_unique<Win32Probe>(); }
    void TearDown() override { s_probe.reset(); }
    static inline std::unique_ptr<Win32Probe> s_probe;
};
// googletest takes ownership of the environment, which is registered during static initialisation.
const auto* const environment = testing::AddGlobalTestEnvironment(new ProbeEnvironment);

// Valid only between the environment's SetUp and TearDown.
contract::BackendProbe& TheWin32Probe() { return *ProbeEnvironment::s_probe; }

// Runs the shared BackendContract suite with this probe under the name Win32.
INSTANTIATE_TEST_SUITE_P(Win32, BackendContract,
    testing::Values(contract::BackendUnderTest { "Win32", &TheWin32Probe }));

}
