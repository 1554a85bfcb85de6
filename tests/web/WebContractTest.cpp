// The backend contract on the browser backend, run in a page beside the real
// whiteout-page.js (tests/web/contract.html): input is dispatched as mouse
// events on the canvas, the error box is the page's dialog, pixels are read
// back from the canvas.
#include "tests/contract/BackendContract.h"
#include "toolkit/web/WebBackend.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <vector>

// The functions below are JavaScript, which the formatter would break.
// clang-format off
// The page's canvases belong to windows in the order they were made, and the
// probe's windows are the only ones: the newest canvas is the window's.
EM_JS(void, ProbeClick, (int x, int y, int button), {
    const canvas = Array.from(document.querySelectorAll('canvas')).filter(c => !c.hidden).pop();
    const bounds = canvas.getBoundingClientRect();
    for (const type of ['mousedown', 'mouseup']) {
        canvas.dispatchEvent(new MouseEvent(type, {
            bubbles: true, button, clientX: bounds.left + x, clientY: bounds.top + y }));
    }
});
EM_JS(void, ProbeLeavePage, (), { window.dispatchEvent(new PageTransitionEvent('pagehide')); });
EM_JS(int, ProbeErrorBoxUp, (), { return document.querySelector('dialog[open]') ? 1 : 0; });
EM_JS(void, ProbeDismissErrorBox, (), {
    const box = document.querySelector('dialog[open]');
    if (box)
        box.querySelector('button').click();
});
EM_JS(void, ProbeReadPixels, (void* out, int width, int height), {
    const canvas = Array.from(document.querySelectorAll('canvas')).filter(c => !c.hidden).pop();
    const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const pixels = new Uint32Array(HEAPU8.buffer, out, width * height);
    for (let i = 0; i < width * height; ++i)
        pixels[i] = (0xFF000000 | data[4 * i] << 16 | data[4 * i + 1] << 8 | data[4 * i + 2]) >>> 0;
});
// The page learns the result here: a program that has waited for events with
// ASYNCIFY does not report its return from main.
EM_JS(void, ReportResult, (int status), { window.contractExit = status; });
EM_JS(int, ProbeTitleLength, (), { return document.querySelector('title').textContent.length; });
EM_JS(void, ProbeReadTitle, (char* out), {
    const text = document.querySelector('title').textContent;
    for (let i = 0; i < text.length; ++i)
        HEAPU8[out + i] = text.charCodeAt(i);
});
// clang-format on

using namespace toolkit;
using contract::BackendContract;

namespace {

class WebProbe final : public contract::BackendProbe {
public:
    Backend& TheBackend() override { return *m_backend; }

    // Events come only while the program waits for them: a short timer of
    // its own makes sure one always does.
    bool PumpUntil(const std::function<bool()>& done) override
    {
        constexpr std::int64_t GiveUpMs = 20000;
        constexpr std::int64_t StepMs = 10;
        const std::int64_t deadline = m_backend->MonotonicMs() + GiveUpMs;
        std::unique_ptr<NativeTimer> step;
        step = m_backend->CreateTimer([&] { step->Arm(m_backend->MonotonicMs() + StepMs); });
        step->Arm(m_backend->MonotonicMs() + StepMs);
        while (!done()) {
            if (m_backend->MonotonicMs() > deadline)
                return false;
            web::DispatchNextEvent(*m_backend);
        }
        return true;
    }

    std::unique_ptr<NativeWindow> NewWindow(const WindowOptions& options, WindowEvents& events) override
    {
        auto window = m_backend->CreateNativeWindow(options, events);
        m_sizes[window.get()] = { options.ClientWidth, options.ClientHeight };
        return window;
    }

    void Click(NativeWindow&, int x, int y, MouseButton button) override
    {
        ProbeClick(x, y, button == MouseButton::Left ? 0 : button == MouseButton::Middle ? 1
                                                                                         : 2);
    }
    // A page has no close box: leaving it is what asks the program to close.
    void RequestClose(NativeWindow&) override { ProbeLeavePage(); }

    bool ErrorBoxUp() override { return ProbeErrorBoxUp() != 0; }
    void DismissErrorBox() override { ProbeDismissErrorBox(); }

    std::optional<Surface> ShownPixels(NativeWindow& window) override
    {
        const auto [width, height] = m_sizes.at(&window);
        Surface pixels(width, height);
        std::vector<Surface::Pixel> read(std::size_t(width) * std::size_t(height));
        ProbeReadPixels(read.data(), width, height);
        for (int y = 0; y < height; ++y)
            std::copy_n(read.data() + std::size_t(y) * std::size_t(width), width, pixels.ScanLine(y));
        return pixels;
    }

    std::optional<std::string> WindowSystemTitle(NativeWindow&) override
    {
        std::string title(std::size_t(ProbeTitleLength()), '\0');
        ProbeReadTitle(title.data());
        return title;
    }

private:
    std::unique_ptr<Backend> m_backend = CreatePlatformBackend();
    std::map<NativeWindow*, std::pair<int, int>> m_sizes;
};

contract::BackendProbe& TheWebProbe()
{
    static WebProbe probe;
    return probe;
}

INSTANTIATE_TEST_SUITE_P(Web, BackendContract, testing::Values(contract::BackendUnderTest { "Web", &TheWebProbe }));

}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    ReportResult(status);
    return status;
}
