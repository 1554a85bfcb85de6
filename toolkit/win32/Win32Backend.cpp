// The Win32 backend: windows of one shared class, message-based timers on a
// hidden message window, MessageBoxW for the error box and a plain message
// loop.
#include "toolkit/win32/Win32Text.h"
#include "toolkit/win32/Win32Window.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>

namespace toolkit::win32 {

namespace {

// Receives WM_TIMER for every toolkit timer, also inside an error box's
// modal loop, which dispatches this thread's messages like the main loop.
class TimerWindow {
public:
    TimerWindow()
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"whiteoutTimers";
        RegisterClassExW(&windowClass);
        m_handle = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
            windowClass.hInstance, this);
    }
    ~TimerWindow() { DestroyWindow(m_handle); }

    UINT_PTR Add(std::function<void()>* due)
    {
        const UINT_PTR id = ++m_lastId;
        m_timers[id] = { due, false };
        return id;
    }
    void Remove(UINT_PTR id)
    {
        KillTimer(m_handle, id);
        m_timers.erase(id);
    }
    void Arm(UINT_PTR id, std::int64_t delayMs)
    {
        m_timers.at(id).Armed = true;
        // SetTimer raises anything below its minimum, 0 included, to 10 ms,
        // and replaces the timer's earlier period.
        SetTimer(m_handle, id, UINT(std::clamp<std::int64_t>(delayMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)), nullptr);
    }
    void Disarm(UINT_PTR id)
    {
        m_timers.at(id).Armed = false;
        KillTimer(m_handle, id);
    }

private:
    static LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<TimerWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
        if (self && message == WM_TIMER) {
            self->Fire(UINT_PTR(wParam));
            return 0;
        }
        return DefWindowProcW(handle, message, wParam, lParam);
    }

    void Fire(UINT_PTR id)
    {
        // System timers repeat; toolkit timers fire once per arming, and the
        // toolkit arms the next tick itself, from its own schedule, so late
        // ticks never bunch. A timer that is re-armed (the usual case, often
        // from its own handler) keeps running with its new period; one that
        // is not is killed after its handler, or when it fires stale, as it
        // may inside an error box its own handler shows.
        auto found = m_timers.find(id);
        if (found == m_timers.end() || !found->second.Armed) {
            KillTimer(m_handle, id);
            return;
        }
        found->second.Armed = false;
        (*found->second.Due)();
        found = m_timers.find(id);
        if (found != m_timers.end() && !found->second.Armed)
            KillTimer(m_handle, id);
    }

    struct Timer {
        std::function<void()>* Due;
        bool Armed;
    };

    HWND m_handle = nullptr;
    UINT_PTR m_lastId = 0;
    std::map<UINT_PTR, Timer> m_timers;
};

std::int64_t PerformanceNowMs()
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
}

class Win32Timer final : public NativeTimer {
public:
    Win32Timer(TimerWindow& timers, std::function<void()> due)
        : m_timers(timers)
        , m_due(std::move(due))
        , m_id(timers.Add(&m_due))
    {
    }
    ~Win32Timer() override { m_timers.Remove(m_id); }

    void Arm(std::int64_t dueMs) override { m_timers.Arm(m_id, dueMs - PerformanceNowMs()); }
    void Disarm() override { m_timers.Disarm(m_id); }

private:
    TimerWindow& m_timers;
    std::function<void()> m_due;
    UINT_PTR m_id;
};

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
    std::int64_t MonotonicMs() override { return PerformanceNowMs(); }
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
    if (m_sessionEnded)
        return;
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
