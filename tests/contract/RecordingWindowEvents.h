// A window's events as the toolkit would take them, recorded for checks:
// exposes repaint the whole client surface, clicks become lines of text, and
// a close request may destroy the window from inside its own event.
#pragma once

#include "toolkit/Backend.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace contract {

class RecordingWindowEvents : public toolkit::WindowEvents {
public:
    RecordingWindowEvents(int width, int height, toolkit::Surface::Pixel fill)
        : client(width, height, fill)
        , all { 0, 0, width, height }
    {
    }

    void Exposed() override
    {
        ++exposes;
        // As the toolkit does: repaint everything and present it.
        if (window && presentOnExpose)
            window->Present(client, std::span(&all, 1));
    }
    void MouseDown(toolkit::MouseButton button, int x, int y) override { calls.push_back(Describe("down", button, x, y)); }
    void MouseUp(toolkit::MouseButton button, int x, int y) override { calls.push_back(Describe("up", button, x, y)); }
    void CloseRequested() override
    {
        ++closeRequests;
        if (destroyOnClose)
            window.reset();
    }

    static std::string Describe(const char* what, toolkit::MouseButton button, int x, int y)
    {
        using toolkit::MouseButton;
        const char* name = button == MouseButton::Left ? "left" : button == MouseButton::Right ? "right"
                                                                                               : "middle";
        return std::string(what) + " " + name + " " + std::to_string(x) + "," + std::to_string(y);
    }

    std::unique_ptr<toolkit::NativeWindow> window;
    toolkit::Surface client;
    toolkit::Rect all;
    bool presentOnExpose = true;
    bool destroyOnClose = false;
    int exposes = 0;
    int closeRequests = 0;
    std::vector<std::string> calls;
};

}
