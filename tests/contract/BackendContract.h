// The checks every platform backend passes, written once against Backend.h.
// A backend joins by implementing BackendProbe, the few things the checks
// must provoke or observe from outside the backend, and instantiating the
// suite in its own test file:
//
//     INSTANTIATE_TEST_SUITE_P(Qt, BackendContract,
//         testing::Values(contract::BackendUnderTest { "Qt", &TheQtProbe }));
//
// This header and BackendContract.cpp use only the C++ standard library and
// GoogleTest, so they build wherever the backend does.
#pragma once

#include "toolkit/Backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace contract {

class BackendProbe {
public:
    virtual ~BackendProbe() = default;

    // The backend under test. It lives as long as the probe; the checks
    // destroy every window and timer they create before they return.
    virtual toolkit::Backend& TheBackend() = 0;

    // Dispatches the backend's events (timers, input, exposes) until done()
    // holds, and says whether it did. Gives up only after a generous time
    // (seconds, not milliseconds): a loaded machine must not fail a check.
    // It is called outside Run, and a callback it dispatches may run an
    // error box's modal loop. It must not call Run or Quit, whose own
    // behaviour is under test.
    virtual bool PumpUntil(const std::function<bool()>& done) = 0;

    // Creates a window through the backend, remembering whatever the probe
    // needs to reach it from outside later. (Not CreateWindow: <windows.h>
    // defines that name as a macro.)
    virtual std::unique_ptr<toolkit::NativeWindow> NewWindow(
        const toolkit::WindowOptions& options, toolkit::WindowEvents& events)
        = 0;

    // Input as the window system delivers it: a press and release of button
    // at client pixel (x, y) of a shown window, and its close box. Either may
    // reach the window's events only while events are pumped.
    virtual void Click(toolkit::NativeWindow& window, int x, int y, toolkit::MouseButton button) = 0;
    virtual void RequestClose(toolkit::NativeWindow& window) = 0;

    // Whether an error box is up now, and the user's OK on it. Both are
    // called from timer callbacks while ShowErrorBox runs its modal loop;
    // ErrorBoxUp after it has returned, too.
    virtual bool ErrorBoxUp() = 0;
    virtual void DismissErrorBox() = 0;

    // What the window system shows of the client area (the pixels as a
    // person would see them, alpha ignored) and the title it was given.
    // nullopt where the platform gives no way to read them back.
    virtual std::optional<toolkit::Surface> ShownPixels(toolkit::NativeWindow& window) = 0;
    virtual std::optional<std::string> WindowSystemTitle(toolkit::NativeWindow& window) = 0;
};

// The suite's parameter: the backend's name, for test names, and where its
// probe is. The backend's test file owns the probe, since a process may hold
// only one application of some window systems.
struct BackendUnderTest {
    const char* Name;
    BackendProbe& (*Probe)();
};

inline void PrintTo(const BackendUnderTest& backend, std::ostream* out) { *out << backend.Name; }

class BackendContract : public testing::TestWithParam<BackendUnderTest> {
protected:
    BackendProbe& Probe() { return GetParam().Probe(); }
    toolkit::Backend& TheBackend() { return Probe().TheBackend(); }
};

}
