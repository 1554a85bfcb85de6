// Toolkit timers as WM_TIMER messages to one hidden message window.
#pragma once

#include "toolkit/Backend.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>

namespace toolkit::win32 {

// Receives WM_TIMER for every toolkit timer, also inside an error box's
// modal loop, which dispatches this thread's messages like the main loop.
class TimerWindow {
public:
    TimerWindow();
    ~TimerWindow();
    TimerWindow(const TimerWindow&) = delete;
    TimerWindow& operator=(const TimerWindow&) = delete;

    UINT_PTR Add(std::function<void()>* due);
    void Remove(UINT_PTR id);
    void Arm(UINT_PTR id, std::int64_t delayMs);
    void Disarm(UINT_PTR id);

private:
    static LRESULT CALLBACK WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    void Fire(UINT_PTR id);

    struct Timer {
        std::function<void()>* Due;
        bool Armed;
    };

    HWND m_handle = nullptr;
    UINT_PTR m_lastId = 0;
    std::map<UINT_PTR, Timer> m_timers;
};

class Win32Timer final : public NativeTimer {
public:
    Win32Timer(TimerWindow& timers, std::function<void()> due);
    ~Win32Timer() override;

    void Arm(std::int64_t dueMs) override;
    void Disarm() override;

    // The clock due times are given on: the performance counter, which
    // never jumps.
    static std::int64_t NowMs();

private:
    TimerWindow& m_timers;
    std::function<void()> m_due;
    UINT_PTR m_id;
};

}
