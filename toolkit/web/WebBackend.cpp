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

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

// The functions below are JavaScript, which the formatter would break.
// clang-format off
// The page's side. Event kinds match whiteout-page.js.
EM_JS(int, WebCreateWindow, (int width, int height), { return whiteoutPage.createWindow(width, height); });
EM_JS(void, WebDestroyWindow, (int window), { whiteoutPage.destroyWindow(window); });
EM_JS(void, WebShowWindow, (int window, int visible), { whiteoutPage.showWindow(window, visible != 0); });
EM_JS(void, WebSetTitle, (const char* text, int length),
    { whiteoutPage.setTitle(HEAPU8.subarray(text, text + length)); });
EM_JS(void, WebPresent, (int window, const void* pixels, int stride, int x, int y, int width, int height),
    { whiteoutPage.present(window, HEAPU8.subarray(pixels), stride, x, y, width, height); });
EM_JS(void, WebArmTimer, (int timer, int generation, double dueMs),
    { whiteoutPage.armTimer(timer, generation, dueMs); });
EM_JS(void, WebDisarmTimer, (int timer), { whiteoutPage.disarmTimer(timer); });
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

enum EventKind : int { TimerDue = 1,
    ButtonDown,
    ButtonUp,
    Exposure,
    CloseRequest,
    BoxDismissed };

// As the page writes it: five 32-bit integers.
struct Event {
    int Kind = 0;
    int Target = 0; // The window, timer or box.
    int Detail = 0; // The DOM button, or the timer's arming.
    int X = 0;
    int Y = 0;
};
static_assert(sizeof(Event) == 5 * sizeof(std::int32_t));

MouseButton ButtonOf(int domButton)
{
    return domButton == 1 ? MouseButton::Middle : domButton == 2 ? MouseButton::Right
                                                                 : MouseButton::Left;
}

class WebWindow final : public NativeWindow {
public:
    WebWindow(const WindowOptions& options, WindowEvents& events, std::map<int, WebWindow*>& windows)
        : m_events(events)
        , m_windows(windows)
        , m_id(WebCreateWindow(options.ClientWidth, options.ClientHeight))
    {
        m_windows[m_id] = this;
    }
    ~WebWindow() override
    {
        m_windows.erase(m_id);
        WebDestroyWindow(m_id);
    }

    // The tab's title drops control characters from what it reports, so the
    // text as it was set is kept here.
    void SetTitle(const std::string& text) override
    {
        m_title = text;
        WebSetTitle(m_title.data(), int(m_title.size()));
    }
    std::string Title() const override { return m_title; }
    // A page has no window icon, and the tab keeps the site's.
    void SetIcon(const Surface&) override { }
    void Show() override { WebShowWindow(m_id, 1); }
    void Hide() override { WebShowWindow(m_id, 0); }
    void Present(const Surface& client, std::span<const Rect> rects) override
    {
        for (const Rect& area : rects)
            WebPresent(m_id, client.ScanLine(area.Top) + area.Left, client.Width(), area.Left, area.Top, area.Width(),
                area.Height());
    }

    void Dispatch(const Event& event)
    {
        switch (event.Kind) {
        case ButtonDown:
            m_events.MouseDown(ButtonOf(event.Detail), event.X, event.Y);
            break;
        case ButtonUp:
            m_events.MouseUp(ButtonOf(event.Detail), event.X, event.Y);
            break;
        case Exposure:
            m_events.Exposed();
            break;
        case CloseRequest:
            m_events.CloseRequested();
            break;
        default:
            break;
        }
    }

private:
    WindowEvents& m_events;
    std::map<int, WebWindow*>& m_windows;
    int m_id;
    std::string m_title;
};

class WebTimer final : public NativeTimer {
public:
    WebTimer(int id, std::function<void()> due, std::map<int, WebTimer*>& timers)
        : m_id(id)
        , m_due(std::move(due))
        , m_timers(timers)
    {
        m_timers[m_id] = this;
    }
    ~WebTimer() override
    {
        m_timers.erase(m_id);
        WebDisarmTimer(m_id);
    }

    // Each arming has its own number, so that an expiry already queued for
    // an earlier one is recognised and dropped.
    void Arm(std::int64_t dueMs) override
    {
        m_armed = true;
        WebArmTimer(m_id, ++m_generation, double(dueMs));
    }
    void Disarm() override
    {
        m_armed = false;
        ++m_generation;
        WebDisarmTimer(m_id);
    }

    void Expired(int generation)
    {
        if (!m_armed || generation != m_generation)
            return;
        m_armed = false;
        m_due();
    }

private:
    int m_id;
    std::function<void()> m_due;
    std::map<int, WebTimer*>& m_timers;
    bool m_armed = false;
    int m_generation = 0;
};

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
    // performance.now(): it never jumps, unlike the date.
    std::int64_t MonotonicMs() override { return std::int64_t(std::floor(emscripten_get_now())); }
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
