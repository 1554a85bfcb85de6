// The Win32 backend: windows of one shared class, message-based timers on a
// hidden message window, MessageBoxW for the error box and a plain message
// loop.
#include "toolkit/win32/Win32Text.h"
#include "toolkit/win32/Win32Timer.h"
#include "toolkit/win32/Win32Window.h"

#include <windows.h>

#include <string>
#include <utility>

namespace toolkit::win32 {

namespace {

class Win32Backend final : public Backend {
public:
    ~Win32Backend() override
    {
        if (m_classRegistered)
            Win32Window::UnregisterWindowClass();
        if (m_classIcon)
            DestroyIcon(m_classIcon);
    }

    std::string ExecutablePath() override;
    void SetApplicationIdentity(const std::string& title, const Surface& icon) override;
    std::unique_ptr<NativeWindow> CreateNativeWindow(const WindowOptions& options, WindowEvents& events) override
    {
        // Registered with the first window, so that it has the icon the
        // application identity brought, if any.
        if (!m_classRegistered) {
            Win32Window::RegisterWindowClass(m_classIcon);
            m_classRegistered = true;
        }
        return std::make_unique<Win32Window>(options, events, m_windows, [this] { SessionEnding(); });
    }
    std::unique_ptr<NativeTimer> CreateTimer(std::function<void()> due) override
    {
        return std::make_unique<Win32Timer>(m_timers, std::move(due));
    }
    std::int64_t MonotonicMs() override { return Win32Timer::NowMs(); }
    void ShowErrorBox(const std::string& caption, const std::string& message) override;
    // A Windows desktop does not vanish under a program; what comes closest
    // is the end of the user's session.
    void SetDisplayLostHandler(std::function<void()> handler) override { m_displayLost = std::move(handler); }
    void Run() override;
    void Quit() override;

private:
    static void DropPendingQuit();
    void SessionEnding();

    TimerWindow m_timers;
    std::vector<Win32Window*> m_windows;
    HICON m_classIcon = nullptr;
    bool m_classRegistered = false;
    std::function<void()> m_displayLost;
    bool m_sessionEnded = false;
    int m_boxesUp = 0;
    bool m_running = false;
};

std::string Win32Backend::ExecutablePath()
{
    std::string path(MAX_PATH, '\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()))) == path.size())
        path.resize(path.size() * 2);
    path.resize(length);
    // The title is made from the name as the OEM character set would read
    // it, then carried as UTF-8 like every other text of the toolkit.
    OemToCharBuffA(path.data(), path.data(), DWORD(path.size()));
    return Utf8(Wide(path, CP_ACP));
}

void Win32Backend::SetApplicationIdentity(const std::string&, const Surface& icon)
{
    // The task-bar entry is labelled by the window; windows without an icon
    // of their own take the class's.
    if (m_classIcon)
        DestroyIcon(m_classIcon);
    m_classIcon = IconFromSurface(icon);
}

void Win32Backend::SessionEnding()
{
    // Every window hears of it; the toolkit lets go once, then the process
    // ends before anything else of it runs.
    if (std::exchange(m_sessionEnded, true))
        return;
    if (m_displayLost)
        m_displayLost();
    ExitProcess(1);
}

void Win32Backend::ShowErrorBox(const std::string& caption, const std::string& message)
{
    // Owned by the main window once it shows, so the box is modal to it;
    // before that, modal to the whole task.
    HWND owner = !m_windows.empty() && IsWindowVisible(m_windows.front()->Handle()) ? m_windows.front()->Handle() : nullptr;
    ++m_boxesUp;
    MessageBoxW(owner, Wide(message, CP_UTF8).c_str(), Wide(caption, CP_UTF8).c_str(), MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
    --m_boxesUp;
    // A box ended by Quit posts the quit again for the loop beneath it. Once
    // the outermost box is gone outside Run there is none, and a later box
    // must stay up until dismissed.
    if (m_boxesUp == 0 && !m_running)
        DropPendingQuit();
}

void Win32Backend::Run()
{
    m_running = true;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    m_running = false;
}

void Win32Backend::DropPendingQuit()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
}

void Win32Backend::Quit()
{
    // WM_QUIT ends every running loop, an error box's too; a box passes it on
    // to the loop beneath. With no loop running it would stay queued and end
    // the next one at once.
    if (m_running || m_boxesUp > 0)
        PostQuitMessage(0);
}

}

}

std::unique_ptr<toolkit::Backend> toolkit::CreatePlatformBackend()
{
    return std::make_unique<win32::Win32Backend>();
}
