#include "tests/contract/BackendContract.h"
#include "tests/contract/RecordingWindowEvents.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

using namespace toolkit;

namespace contract {

namespace {

// Not square, so that a swapped x and y shows.
constexpr int Width = 320;
constexpr int Height = 200;
constexpr Surface::Pixel Red = 0xFFFF0000;
constexpr Surface::Pixel Blue = 0xFF0000FF;
constexpr Surface::Pixel Green = 0xFF00FF00;
constexpr std::int64_t HourMs = 60 * 60 * 1000;
// How long a check lets things happen that must not: long enough for a
// wrong timer or a stray event to show, never a limit on how long a right
// one may take.
constexpr std::int64_t QuietMs = 60;
// A watchdog ends what would otherwise hang, and the check then fails.
constexpr std::int64_t WatchdogMs = 20000;

Surface::Pixel Rgb(Surface::Pixel pixel) { return pixel & 0xFFFFFF; }

// Red all over until a check paints it otherwise.
class RecordingEvents : public contract::RecordingWindowEvents {
public:
    RecordingEvents()
        : contract::RecordingWindowEvents(Width, Height, Red)
    {
    }
};

// Pumps events until a timer due ms from now has fired.
bool PumpFor(BackendProbe& probe, std::int64_t ms)
{
    bool fired = false;
    auto sentinel = probe.TheBackend().CreateTimer([&] { fired = true; });
    sentinel->Arm(probe.TheBackend().MonotonicMs() + ms);
    return probe.PumpUntil([&] { return fired; });
}

// Creates, shows and waits for the first expose of a window as the program
// makes it.
void OpenWindow(BackendProbe& probe, RecordingEvents& events)
{
    WindowOptions options;
    options.Left = 40;
    options.Top = 30;
    options.ClientWidth = Width;
    options.ClientHeight = Height;
    events.window = probe.NewWindow(options, events);
    ASSERT_NE(events.window, nullptr);
    events.window->Show();
    ASSERT_TRUE(probe.PumpUntil([&] { return events.exposes > 0; })) << "no expose after Show";
}

// Arms a timer that ends a hung Run or error box after a long time and says so.
std::unique_ptr<NativeTimer> Watchdog(BackendProbe& probe, bool& fired)
{
    auto watchdog = probe.TheBackend().CreateTimer([&probe, &fired] {
        fired = true;
        if (probe.ErrorBoxUp())
            probe.DismissErrorBox();
        probe.TheBackend().Quit();
    });
    watchdog->Arm(probe.TheBackend().MonotonicMs() + WatchdogMs);
    return watchdog;
}

// One timer, armed, re-armed and disarmed in the order given; nullopt stands
// for Disarm, a number for Arm at that many ms from now.
struct Arming {
    const char* name;
    std::vector<std::optional<std::int64_t>> steps;
    std::optional<std::int64_t> firesAfter;
};

}

TEST_P(BackendContract, TimerFiresOnceWhenDueAndOnlyForItsLastArming)
{
    const Arming cases[] = {
        { "past due", { -1000 }, -1000 },
        { "future", { 20 }, 20 },
        { "nearer re-arming", { HourMs, 20 }, 20 },
        { "farther re-arming", { 20, HourMs }, std::nullopt },
        { "disarmed", { 0, std::nullopt }, std::nullopt },
        { "armed after disarming", { 10, std::nullopt, 30 }, 30 },
    };
    Backend& backend = TheBackend();
    for (const Arming& arming : cases) {
        SCOPED_TRACE(arming.name);
        std::vector<std::int64_t> fired;
        auto timer = backend.CreateTimer([&] { fired.push_back(backend.MonotonicMs()); });
        const std::int64_t start = backend.MonotonicMs();
        for (const auto& step : arming.steps) {
            if (step)
                timer->Arm(start + *step);
            else
                timer->Disarm();
        }
        if (arming.firesAfter) {
            ASSERT_TRUE(Probe().PumpUntil([&] { return !fired.empty(); }));
            EXPECT_GE(fired[0], start + *arming.firesAfter);
        }
        ASSERT_TRUE(PumpFor(Probe(), QuietMs));
        EXPECT_EQ(fired.size(), arming.firesAfter ? 1u : 0u);
    }
}

TEST_P(BackendContract, TimerReArmedFromItsCallbackTicksAtAFixedRate)
{
    constexpr std::int64_t Period = 15;
    constexpr std::size_t Ticks = 6;
    Backend& backend = TheBackend();
    std::vector<std::int64_t> fired;
    std::unique_ptr<NativeTimer> timer;
    const std::int64_t start = backend.MonotonicMs();
    timer = backend.CreateTimer([&] {
        fired.push_back(backend.MonotonicMs());
        if (fired.size() < Ticks)
            timer->Arm(start + std::int64_t(fired.size() + 1) * Period);
    });
    timer->Arm(start + Period);
    ASSERT_TRUE(Probe().PumpUntil([&] { return fired.size() == Ticks; }));
    ASSERT_TRUE(PumpFor(Probe(), 2 * Period));
    ASSERT_EQ(fired.size(), Ticks);
    for (std::size_t k = 0; k < Ticks; ++k)
        EXPECT_GE(fired[k], start + std::int64_t(k + 1) * Period) << "tick " << k + 1;
}

TEST_P(BackendContract, TimersFireInTheOrderTheyFallDue)
{
    Backend& backend = TheBackend();
    std::vector<int> order;
    const std::int64_t dueIn[] = { 90, 10, 50 };
    std::vector<std::unique_ptr<NativeTimer>> timers;
    const std::int64_t start = backend.MonotonicMs();
    for (int i = 0; i < 3; ++i) {
        timers.push_back(backend.CreateTimer([&order, i] { order.push_back(i); }));
        timers.back()->Arm(start + dueIn[i]);
    }
    ASSERT_TRUE(Probe().PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 0 }));
}

TEST_P(BackendContract, TimerMayDestroyItselfWhenDue)
{
    std::unique_ptr<NativeTimer> timer;
    timer = TheBackend().CreateTimer([&] { timer.reset(); });
    timer->Arm(0);
    ASSERT_TRUE(Probe().PumpUntil([&] { return timer == nullptr; }));
    EXPECT_TRUE(PumpFor(Probe(), QuietMs));
}

TEST_P(BackendContract, TitleKeepsEvery8BitCode)
{
    RecordingEvents events;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(Probe(), events));
    std::vector<std::string> titles { "", "[*]", "a[*][*]b[*]*]" };
    std::string everyCode;
    for (int code = 1; code <= 255; ++code) {
        titles.push_back(std::string(1, char(code)));
        everyCode += char(code);
    }
    titles.push_back(everyCode);
    titles.push_back("");
    for (const std::string& title : titles) {
        events.window->SetTitle(title);
        ASSERT_EQ(events.window->Title(), title) << "code " << (title.empty() ? 0 : int(std::uint8_t(title[0])));
        const auto shown = Probe().WindowSystemTitle(*events.window);
        if (shown) {
            ASSERT_EQ(*shown, title) << "code " << (title.empty() ? 0 : int(std::uint8_t(title[0])));
        }
    }
}

TEST_P(BackendContract, ExposedOnShowButNotOnPresent)
{
    RecordingEvents events;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(Probe(), events));
    // The toolkit presents in answer to an expose: a present that brought
    // another expose would never end.
    ASSERT_TRUE(PumpFor(Probe(), QuietMs));
    const int settled = events.exposes;
    for (int i = 0; i < 3; ++i)
        events.window->Present(events.client, std::span(&events.all, 1));
    ASSERT_TRUE(PumpFor(Probe(), QuietMs));
    EXPECT_EQ(events.exposes, settled);
}

TEST_P(BackendContract, PresentShowsExactlyTheGivenRectangles)
{
    RecordingEvents events;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(Probe(), events));
    if (!Probe().ShownPixels(*events.window))
        GTEST_SKIP() << "this backend cannot read its window's pixels back";
    const auto shown = [&](int x, int y) { return Rgb(Probe().ShownPixels(*events.window)->PixelAt(x, y)); };
    ASSERT_TRUE(Probe().PumpUntil([&] { return shown(Width - 1, Height - 1) == Rgb(Red); }));

    // Blue everywhere, but only these rectangles shown: the top row, the
    // bottom-right pixel and the left column from row 50 down.
    events.client.FillRect(events.all, Blue);
    const Rect rects[] = {
        { 0, 0, Width, 1 },
        { Width - 1, Height - 1, Width, Height },
        { 0, 50, 1, Height },
    };
    events.window->Present(events.client, rects);
    ASSERT_TRUE(Probe().PumpUntil([&] {
        return shown(0, 0) == Rgb(Blue) && shown(Width - 1, Height - 1) == Rgb(Blue) && shown(0, 50) == Rgb(Blue);
    }));

    // The toolkit may change or free its surface once the rectangles are shown.
    events.presentOnExpose = false;
    events.client = Surface(1, 1, Green);
    ASSERT_TRUE(PumpFor(Probe(), QuietMs));
    const struct {
        int x, y;
        Surface::Pixel expected;
    } pixels[] = {
        { 0, 0, Blue },
        { Width - 1, 0, Blue },
        { Width - 1, Height - 1, Blue },
        { 0, Height - 1, Blue },
        { 0, 50, Blue },
        { 0, 49, Red },
        { 1, 50, Red },
        { 0, 1, Red },
        { Width - 2, Height - 1, Red },
        { Width - 1, Height - 2, Red },
        { 100, 100, Red },
        { 160, 100, Red },
    };
    const Surface screen = *Probe().ShownPixels(*events.window);
    ASSERT_EQ(screen.Width(), Width);
    ASSERT_EQ(screen.Height(), Height);
    for (const auto& pixel : pixels)
        EXPECT_EQ(Rgb(screen.PixelAt(pixel.x, pixel.y)), Rgb(pixel.expected)) << pixel.x << "," << pixel.y;
}

// What the border noise and the dots do: the same strips presented again and
// again, a pixel inside one of them in between, many scattered pixels, and a
// column of noise, each of its pixels unlike the ones beside it. Each place
// shows what was presented there last.
TEST_P(BackendContract, SuccessivePresentsShowTheLatestPixels)
{
    RecordingEvents events;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(Probe(), events));
    if (!Probe().ShownPixels(*events.window))
        GTEST_SKIP() << "this backend cannot read its window's pixels back";
    const auto present = [&](const Rect& rect, Surface::Pixel colour) {
        events.client.FillRect(rect, colour);
        events.window->Present(events.client, std::span(&rect, 1));
    };
    const Rect top { 0, 0, Width, 1 };
    const Rect left { 0, 0, 1, Height };
    const Rect inTop { 5, 0, 6, 1 };
    for (int pass = 0; pass < 3; ++pass) {
        present(top, Green);
        present(left, Green);
        present(inTop, Blue);
        present(top, pass % 2 ? Blue : Green);
    }
    present(inTop, Red);
    const auto dot = [](int i) { return Rect { 20 + i * 7, 10 + i * 3, 21 + i * 7, 11 + i * 3 }; };
    constexpr int Dots = 40;
    for (int i = 0; i < Dots; ++i)
        present(dot(i), Blue);
    const Rect right { Width - 1, 1, Width, Height };
    const auto noise = [](int y) { return y % 3 ? Surface::Pixel(0xFF000000u | unsigned(y) * 0x010305u) : Blue; };
    for (int y = right.Top; y < right.Bottom; ++y)
        events.client.SetPixel(right.Left, y, noise(y));
    events.window->Present(events.client, std::span(&right, 1));

    events.presentOnExpose = false;
    events.client = Surface(1, 1, Green);
    ASSERT_TRUE(PumpFor(Probe(), QuietMs));
    const Surface screen = *Probe().ShownPixels(*events.window);
    EXPECT_EQ(Rgb(screen.PixelAt(4, 0)), Rgb(Green));
    EXPECT_EQ(Rgb(screen.PixelAt(5, 0)), Rgb(Red));
    EXPECT_EQ(Rgb(screen.PixelAt(Width - 1, 0)), Rgb(Green));
    EXPECT_EQ(Rgb(screen.PixelAt(0, Height - 1)), Rgb(Green));
    EXPECT_EQ(Rgb(screen.PixelAt(1, 1)), Rgb(Red));
    for (int i = 0; i < Dots; ++i)
        EXPECT_EQ(Rgb(screen.PixelAt(dot(i).Left, dot(i).Top)), Rgb(Blue)) << "dot " << i;
    for (int y = right.Top; y < right.Bottom; ++y)
        EXPECT_EQ(Rgb(screen.PixelAt(right.Left, y)), Rgb(noise(y))) << "column row " << y;
}

TEST_P(BackendContract, ClickReportsDownThenUpAtTheClientPixel)
{
    RecordingEvents events;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(Probe(), events));
    const struct {
        MouseButton button;
        int x, y;
    } clicks[] = {
        { MouseButton::Left, 0, 0 },
        { MouseButton::Right, Width - 1, Height - 1 },
        { MouseButton::Middle, Width - 1, 0 },
        { MouseButton::Left, 17, Height - 1 },
    };
    for (const auto& click : clicks) {
        events.calls.clear();
        Probe().Click(*events.window, click.x, click.y, click.button);
        ASSERT_TRUE(Probe().PumpUntil([&] { return events.calls.size() >= 2; }));
        const std::vector<std::string> expected {
            RecordingEvents::Describe("down", click.button, click.x, click.y),
            RecordingEvents::Describe("up", click.button, click.x, click.y),
        };
        EXPECT_EQ(events.calls, expected);
    }
}

TEST_P(BackendContract, CloseBoxAsksTheToolkitWhichMayDestroyTheWindow)
{
    RecordingEvents events;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(Probe(), events));
    Probe().RequestClose(*events.window);
    ASSERT_TRUE(Probe().PumpUntil([&] { return events.closeRequests > 0; }));
    ASSERT_TRUE(PumpFor(Probe(), QuietMs));
    EXPECT_EQ(events.closeRequests, 1);
    ASSERT_NE(events.window, nullptr);

    // The toolkit destroys the window while it answers the request.
    events.destroyOnClose = true;
    Probe().RequestClose(*events.window);
    ASSERT_TRUE(Probe().PumpUntil([&] { return events.closeRequests == 2; }));
    EXPECT_EQ(events.window, nullptr);
    EXPECT_TRUE(PumpFor(Probe(), QuietMs));
    EXPECT_EQ(events.closeRequests, 2);
}

// The program shows an error box before its loop runs (a broken picture at
// start-up) and from inside a timer's handler (a handler's exception).
TEST_P(BackendContract, ErrorBoxIsModalAndTimersFireWhileItIsUp)
{
    constexpr int TicksWhileUp = 3;
    BackendProbe& probe = Probe();
    Backend& backend = TheBackend();
    for (const bool fromTimer : { false, true }) {
        SCOPED_TRACE(fromTimer ? "shown from a timer's callback" : "shown before the loop runs");
        int ticksWhileUp = 0;
        std::int64_t lastTickMs = 0;
        bool dismissed = false;
        bool returned = false;
        bool returnedDismissed = false;
        std::unique_ptr<NativeTimer> ticker;
        ticker = backend.CreateTimer([&] {
            lastTickMs = backend.MonotonicMs();
            if (probe.ErrorBoxUp() && ++ticksWhileUp == TicksWhileUp) {
                dismissed = true;
                probe.DismissErrorBox();
                return;
            }
            ticker->Arm(lastTickMs + 5);
        });
        ticker->Arm(backend.MonotonicMs() + 10);
        bool timedOut = false;
        auto watchdog = Watchdog(probe, timedOut);
        const auto showBox = [&] {
            backend.ShowErrorBox("whiteout", "ファイル x は開けません.");
            returnedDismissed = dismissed;
            returned = true;
            // The clock never goes back, even across a nested loop.
            EXPECT_GE(backend.MonotonicMs(), lastTickMs);
        };
        std::unique_ptr<NativeTimer> shower;
        if (fromTimer) {
            shower = backend.CreateTimer(showBox);
            shower->Arm(0);
            ASSERT_TRUE(probe.PumpUntil([&] { return returned; }));
        } else {
            showBox();
        }
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(returnedDismissed) << "returned before it was dismissed";
        EXPECT_EQ(ticksWhileUp, TicksWhileUp);
        EXPECT_FALSE(probe.ErrorBoxUp());
        EXPECT_GE(backend.MonotonicMs(), lastTickMs);
    }
}

// A timer handler that fails while a box is up shows a box of its own, and
// a close request may then come: every box ends, and that quit ends nothing
// after them. The toolkit keeps any quit before Run itself.
TEST_P(BackendContract, QuitOutsideRunEndsEveryErrorBoxAndNothingAfter)
{
    BackendProbe& probe = Probe();
    Backend& backend = TheBackend();
    bool timedOut = false;
    auto watchdog = Watchdog(probe, timedOut);
    bool innerReturned = false;
    std::unique_ptr<NativeTimer> quitter = backend.CreateTimer([&] { backend.Quit(); });
    std::unique_ptr<NativeTimer> opener;
    opener = backend.CreateTimer([&] {
        if (!probe.ErrorBoxUp()) {
            opener->Arm(backend.MonotonicMs() + 5);
            return;
        }
        // It can fire only from the inner box's own loop.
        quitter->Arm(0);
        backend.ShowErrorBox("whiteout", "inner");
        innerReturned = true;
    });
    opener->Arm(0);
    backend.ShowErrorBox("whiteout", "outer");
    EXPECT_TRUE(innerReturned);
    EXPECT_FALSE(timedOut);
    EXPECT_FALSE(probe.ErrorBoxUp());

    // Run dispatches until Quit is called again.
    int ticks = 0;
    std::unique_ptr<NativeTimer> ticker;
    ticker = backend.CreateTimer([&] {
        if (++ticks == 3)
            backend.Quit();
        else
            ticker->Arm(backend.MonotonicMs() + 5);
    });
    ticker->Arm(0);
    backend.Run();
    EXPECT_EQ(ticks, 3);

    // And a later box is modal again.
    bool dismissed = false;
    std::unique_ptr<NativeTimer> dismisser;
    dismisser = backend.CreateTimer([&] {
        if (probe.ErrorBoxUp()) {
            dismissed = true;
            probe.DismissErrorBox();
        } else {
            dismisser->Arm(backend.MonotonicMs() + 5);
        }
    });
    dismisser->Arm(0);
    backend.ShowErrorBox("whiteout", "later");
    EXPECT_TRUE(dismissed) << "returned before it was dismissed";
    EXPECT_FALSE(timedOut);
}

TEST_P(BackendContract, ClocksAndExecutablePath)
{
    Backend& backend = TheBackend();
    const std::int64_t before = backend.MonotonicMs();
    ASSERT_TRUE(PumpFor(Probe(), 5));
    EXPECT_GE(backend.MonotonicMs(), before + 5);
    const std::int64_t ofDay = backend.UtcMsOfDay();
    EXPECT_GE(ofDay, 0);
    EXPECT_LT(ofDay, 24 * HourMs);
    // A full path, in whichever form the platform writes one.
    EXPECT_TRUE(std::filesystem::path(backend.ExecutablePath()).has_root_directory()) << backend.ExecutablePath();
}

}
