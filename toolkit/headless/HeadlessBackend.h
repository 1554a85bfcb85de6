// An in-memory backend for tests and offline rendering: the window keeps the
// pixels it was last shown, time moves only when told, and error boxes are
// recorded instead of shown.
#pragma once

#include "toolkit/Backend.h"
#include "toolkit/headless/HeadlessWindow.h"

#include <functional>
#include <string>
#include <vector>

namespace toolkit {

class HeadlessTimer;

class HeadlessBackend : public Backend {
public:
    struct ErrorBox {
        std::string Caption;
        std::string Message;
    };

    HeadlessBackend();
    ~HeadlessBackend() override;

    std::string ExecutablePath() override { return ExecutableFile; }
    void SetApplicationIdentity(const std::string& title, const Surface& icon) override;
    std::unique_ptr<NativeWindow> CreateNativeWindow(const WindowOptions& options, WindowEvents& events) override;
    std::unique_ptr<NativeTimer> CreateTimer(std::function<void()> due) override;
    std::int64_t MonotonicMs() override { return Now; }
    std::int64_t UtcMsOfDay() override { return TimeOfDayMs; }
    void ShowErrorBox(const std::string& caption, const std::string& message) override;
    void SetDisplayLostHandler(std::function<void()> handler) override { m_displayLost = std::move(handler); }
    // Runs Script, if any, then returns: tests drive the events themselves.
    void Run() override;
    // Recorded even outside Run and error boxes: tests that drive the events
    // themselves stand in for the loop.
    void Quit() override { QuitRequested = true; }

    // Moves the clock forward, firing every timer that falls due on the way
    // at its own due time, in order.
    void Advance(std::int64_t ms);
    // Moves the clock without firing anything, as a busy event loop would;
    // the next Advance delivers what fell due meanwhile, late.
    void Stall(std::int64_t ms) { Now += ms; }
    HeadlessWindow* LastWindow() const { return m_lastWindow; }
    // The window system goes away: the toolkit's handler runs, once. A real
    // backend would end the process next; this one sets DisplayGone and
    // returns.
    void LoseDisplay();

    std::string ExecutableFile = "/usr/bin/whiteout";
    std::int64_t TimeOfDayMs = 0;
    std::int64_t Now = 0;
    std::string ApplicationTitle;
    Surface ApplicationIcon;
    std::vector<ErrorBox> ErrorBoxes;
    // Runs while an error box is up, as the modal loop would run events.
    std::function<void()> WhileErrorBox;
    std::function<void()> Script;
    // Set by Quit, until the Run or the outermost error box it ends has
    // returned.
    bool QuitRequested = false;
    bool DisplayGone = false;
    // While set, the window system makes no window.
    bool WindowsUnavailable = false;

private:
    friend class HeadlessTimer;
    std::vector<HeadlessTimer*> m_timers;
    std::uint64_t m_armings = 0;
    HeadlessWindow* m_lastWindow = nullptr;
    std::function<void()> m_displayLost;
    bool m_running = false;
    int m_boxesUp = 0;
};

}
