/*
 * Implements the in-memory backend, where each timer lists itself with the backend and Advance
 * fires them. Advance repeatedly picks the earliest armed timer due by the target, breaking ties
 * by arming order, and disarms it before running its callback. It then settles the clock at the
 * target. ShowErrorBox records each box and runs WhileErrorBox in place of a modal loop.
 */
#include "toolkit/headless/HeadlessBackend.h"
#include "toolkit/headless/HeadlessTimer.h"

#include "toolkit/Exceptions.h"

#include <algorithm>
#include <utility>

namespace toolkit {

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::SetApplicationIdentity(const std::string& title, const Surface& icon)
{
    ApplicationTitle = title;
    ApplicationIcon = icon;
}

std::unique_ptr<NativeWindow> HeadlessBackend::CreateNativeWindow(const WindowOptions& options, WindowEvents& events)
{
    // Thrown before a window is made, so LastWindow keeps pointing at the previous one.
    if (WindowsUnavailable)
        throw EWindowUnavailable("no window");
    auto window = std::make_unique<HeadlessWindow>(options, events);
    // The caller owns the window; this pointer is only good while that window lives.
    m_lastWindow = window.get();
    return window;
}

std::unique_ptr<NativeTimer> HeadlessBackend::CreateTimer(std::function<void()> due)
{
    return std::make_unique<HeadlessTimer>(*this, std::move(due));
}

void HeadlessBackend::ShowErrorBox(const std::string& caption, const std::string& message)
{
    ErrorBoxes.push_back({ caption, message });
    ++m_boxesUp;
    if (WhileErrorBox)
        WhileErrorBox();
    // Only the outermost box clears a quit request, and only outside Run; inside Run the request
    // is left for Run to clear.
    if (--m_boxesUp == 0 && !m_running)
        QuitRequested = false;
}

void HeadlessBackend::LoseDisplay()
{
    // exchange returns the old flag, so a second loss returns without running the handler again.
    if (std::exchange(DisplayGone, true))
        return;
    if (m_displayLost)
        m_displayLost();
}

void HeadlessBackend::Run()
{
    QuitRequested = false;
    m_running = true;
    if (Script)
        Script();
    m_running = false;
    // Cleared on the way out too, so a Quit that ended the script does not carry over into a later
    // Run or error box.
    QuitRequested = false;
}

void HeadlessBackend::Advance(std::int64_t ms)
{
    const std::int64_t target = Now + ms;
    for (;;) {
        HeadlessTimer* next = nullptr;
        for (HeadlessTimer* timer : m_timers) {
            // Rescanned each round, since a callback may arm or disarm timers; with timers due at
            // 10 and 5 and a target of 20, the one at 5 fires first.
            if (timer->Armed && timer->DueMs <= target
                && (!next || timer->DueMs < next->DueMs || (timer->DueMs == next->DueMs && timer->Order < next->Order)))
                next = timer;
        }
        if (!next)
            break;
        // max keeps the clock from going back for a timer that fell due during a Stall.
        Now = std::max(Now, next->DueMs);
        // Disarmed before the call so the callback can arm it again.
        next->Armed = false;
        next->Callback();
    }
    // A callback may have moved the clock further itself (a modal loop).
    Now = std::max(Now, target);
}

}
