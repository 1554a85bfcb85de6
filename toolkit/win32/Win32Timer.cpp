#include "toolkit/win32/Win32Timer.h"

#include <algorithm>
#include <utility>

namespace toolkit::win32 {

TimerWindow::TimerWindow()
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

TimerWindow::~TimerWindow() { DestroyWindow(m_handle); }

UINT_PTR TimerWindow::Add(std::function<void()>* due)
{
    const UINT_PTR id = ++m_lastId;
    m_timers[id] = { due, false };
    return id;
}

void TimerWindow::Remove(UINT_PTR id)
{
    KillTimer(m_handle, id);
    m_timers.erase(id);
}

void TimerWindow::Arm(UINT_PTR id, std::int64_t delayMs)
{
    m_timers.at(id).Armed = true;
    // SetTimer raises anything below its minimum, 0 included, to 10 ms,
    // and replaces the timer's earlier period.
    SetTimer(m_handle, id, UINT(std::clamp<std::int64_t>(delayMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM)), nullptr);
}

void TimerWindow::Disarm(UINT_PTR id)
{
    m_timers.at(id).Armed = false;
    KillTimer(m_handle, id);
}

LRESULT CALLBACK TimerWindow::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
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

void TimerWindow::Fire(UINT_PTR id)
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

Win32Timer::Win32Timer(TimerWindow& timers, std::function<void()> due)
    : m_timers(timers)
    , m_due(std::move(due))
    , m_id(timers.Add(&m_due))
{
}

Win32Timer::~Win32Timer() { m_timers.Remove(m_id); }

void Win32Timer::Arm(std::int64_t dueMs) { m_timers.Arm(m_id, dueMs - NowMs()); }

void Win32Timer::Disarm() { m_timers.Disarm(m_id); }

std::int64_t Win32Timer::NowMs()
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

}
