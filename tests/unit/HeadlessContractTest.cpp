// The backend contract on the headless backend: pumping events is moving its
// clock forward, and its modal loop runs here too.
#include "tests/contract/BackendContract.h"

#include "toolkit/headless/HeadlessBackend.h"

using namespace toolkit;
using contract::BackendContract;

namespace {

class HeadlessProbe final : public contract::BackendProbe {
public:
    HeadlessProbe()
    {
        // What a real event loop and a real modal box would do: dispatch
        // timers until Quit, or until the box is dismissed.
        m_backend.Script = [this] { Pump([this] { return m_backend.QuitRequested; }); };
        m_backend.WhileErrorBox = [this] {
            ++m_boxesUp;
            Pump([this] { return m_dismissed || m_backend.QuitRequested; });
            m_dismissed = false;
            --m_boxesUp;
        };
    }

    Backend& TheBackend() override { return m_backend; }
    bool PumpUntil(const std::function<bool()>& done) override { return Pump(done); }
    std::unique_ptr<NativeWindow> NewWindow(const WindowOptions& options, WindowEvents& events) override
    {
        return m_backend.CreateNativeWindow(options, events);
    }
    void Click(NativeWindow& window, int x, int y, MouseButton button) override
    {
        Headless(window).Click(x, y, button);
    }
    void RequestClose(NativeWindow& window) override { Headless(window).RequestClose(); }
    bool ErrorBoxUp() override { return m_boxesUp > 0; }
    void DismissErrorBox() override { m_dismissed = true; }
    std::optional<Surface> ShownPixels(NativeWindow& window) override { return Headless(window).Screen; }
    // There is no window system to hand the title to.
    std::optional<std::string> WindowSystemTitle(NativeWindow&) override { return std::nullopt; }

private:
    static HeadlessWindow& Headless(NativeWindow& window) { return dynamic_cast<HeadlessWindow&>(window); }

    bool Pump(const std::function<bool()>& done)
    {
        constexpr std::int64_t StepMs = 1;
        constexpr std::int64_t GiveUpMs = 10 * 60 * 1000;
        const std::int64_t giveUp = m_backend.Now + GiveUpMs;
        while (!done()) {
            if (m_backend.Now >= giveUp)
                return false;
            m_backend.Advance(StepMs);
        }
        return true;
    }

    HeadlessBackend m_backend;
    int m_boxesUp = 0;
    bool m_dismissed = false;
};

contract::BackendProbe& TheHeadlessProbe()
{
    static HeadlessProbe probe;
    return probe;
}

INSTANTIATE_TEST_SUITE_P(Headless, BackendContract,
    testing::Values(contract::BackendUnderTest { "Headless", &TheHeadlessProbe }));

}
