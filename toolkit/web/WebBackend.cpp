// The browser backend. The page (whiteout-page.js) owns the canvas, the
// browser's timers, the mouse and the error dialog, and queues whatever
// happens as events; this side takes them one at a time on the program's own
// stack, which ASYNCIFY lets sleep while the queue is empty. The browser
// therefore never calls into the program: an error box can wait in the
// middle of any handler while timers and clicks go on being dispatched, as
// under a native message loop.
//
// What a page cannot do, and this backend therefore ignores: where a window
// stands (Left, Top: the page lays the canvas out), its frame (FixedSize and
// the system menu and boxes: a canvas has none), icons (the tab keeps the
// site's), and a lost display (leaving the page asks the window to close
// instead).
#include "toolkit/web/WebBackend.h"
#include "toolkit/web/WebEvent.h"
#include "toolkit/web/WebTimer.h"
#include "toolkit/web/WebWindow.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <map>
#include <set>
#include <utility>

// The functions below are JavaScript, which the formatter would break.
// clang-format off
EM_JS(void, WebShowErrorBox, (int box, const char* caption, const char* message),
    { whiteoutPage.showErrorBox(box, UTF8ToString(caption), UTF8ToString(message)); });
EM_JS(void, WebCloseErrorBox, (int box), { whiteoutPage.closeErrorBox(box); });
// clang-format on
EM_ASYNC_JS(void, WebNextEvent, (int* event), {
    const next = await whiteoutPage.nextEvent();
    HEAP32.set(next, event >> 2);
});

namespace toolkit::web {

namespace {

class WebBackend final : public Backend {
public:
    // The title comes from the program's name, as from an executable's.
    std::string ExecutablePath() override { return "/whiteout"; }
    // The tab is labelled by the window's title, and a page has no
    // task-bar icon.
    void SetApplicationIdentity(const std::string&, const Surface&) override { }
    std::unique_ptr<NativeWindow> CreateNativeWindow(const WindowOptions& options, WindowEvents& events) override
    {
        return std::make_unique<WebWindow>(options, events, m_windows);
    }
    std::unique_ptr<NativeTimer> CreateTimer(std::function<void()> due) override
    {
        return std::make_unique<WebTimer>(++m_lastTimer, std::move(due), m_timers);
    }
    std::int64_t MonotonicMs() override { return WebTimer::NowMs(); }
    void ShowErrorBox(const std::string& caption, const std::string& message) override;
    // The page is the display: it goes away only when the page is left,
    // which asks the window to close instead, while there is still time.
    void SetDisplayLostHandler(std::function<void()>) override { }
    void Run() override;
    void Quit() override;

    void DispatchNext();

private:
    std::map<int, WebWindow*> m_windows;
    std::map<int, WebTimer*> m_timers;
    std::set<int> m_boxesUp;
    int m_lastTimer = 0;
    int m_lastBox = 0;
    bool m_running = false;
    // Set by Quit while a loop runs: every loop returns.
    bool m_quitting = false;
};

void WebBackend::DispatchNext()
{
    Event event;
    WebNextEvent(&event.Kind);
    switch (event.Kind) {
    case TimerDue:
        if (auto timer = m_timers.find(event.Target); timer != m_timers.end())
            timer->second->Expired(event.Detail);
        break;
    case BoxDismissed:
        m_boxesUp.erase(event.Target);
        break;
    default:
        if (auto window = m_windows.find(event.Target); window != m_windows.end())
            window->second->Dispatch(event);
        break;
    }
}

void WebBackend::ShowErrorBox(const std::string& caption, const std::string& message)
{
    if (m_quitting)
        return;
    const int box = ++m_lastBox;
    m_boxesUp.insert(box);
    WebShowErrorBox(box, caption.c_str(), message.c_str());
    while (m_boxesUp.contains(box) && !m_quitting)
        DispatchNext();
    if (m_boxesUp.erase(box) > 0)
        WebCloseErrorBox(box);
    // The last box gone outside Run: the quit has ended every loop it could.
    if (m_boxesUp.empty() && !m_running)
        m_quitting = false;
}

void WebBackend::Run()
{
    m_running = true;
    while (!m_quitting)
        DispatchNext();
    m_quitting = false;
    m_running = false;
}

void WebBackend::Quit()
{
    if (m_running || !m_boxesUp.empty())
        m_quitting = true;
}

}

}

void toolkit::web::DispatchNextEvent(Backend& backend) { dynamic_cast<WebBackend&>(backend).DispatchNext(); }

std::unique_ptr<toolkit::Backend> toolkit::CreatePlatformBackend() { return std::make_unique<web::WebBackend>(); }
