/*
 * Checks the Qt backend through the Qt widgets it creates: window flags, size and position,
 * titles, presents made before the first show, exposes, mouse input, close requests, termination
 * signals, the error box, icons and time. Every test shares one backend set up by a global gtest
 * environment. Each fixture creates its window through that backend and records the window's
 * events in a RecordingEvents. It finds the window's widget by comparing Qt's top-level widgets
 * before and after creation. It then drives that widget with QTest and waits on the recorded
 * counters and calls, for at most GiveUpMs.
 */
#include "tests/contract/RecordingWindowEvents.h"
#include "toolkit/Backend.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <set>

using namespace toolkit;

namespace {

// The client size used for every window and for the recorder's surface, so client and window
// pixels line up one to one.
constexpr int ClientSize = 320;
// Waits on conditions give up only after this long: never a limit on how
// long something right may take.
constexpr int GiveUpMs = 20000;
// Compared directly with QImage::pixel results, so both colours are written in Qt's QRgb layout
// with full alpha.
constexpr Surface::Pixel Red = 0xFFFF0000;
constexpr Surface::Pixel Blue = 0xFF0000FF;

// Qt allows one application per process, so every test shares one backend.
class BackendEnvironment : public ::testing::Environment {
public:
    // Runs once before any test and is reset after all of them, so the backend goes before the
    // process exits.
    void SetUp() override { s_backend = CreatePlatformBackend(); }
    void TearDown() override { s_backend.reset(); }
    static inline std::unique_ptr<Backend> s_backend;
};
// Registered during static initialisation; gtest owns the environment from here on.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new BackendEnvironment);

// Valid only between the environment's SetUp and TearDown.
Backend& TheBackend() { return *BackendEnvironment::s_backend; }

// Gives each test a client surface the size of the window, filled with Red, so any area never
// presented over reads back as Red.
class RecordingEvents : public contract::RecordingWindowEvents {
public:
    RecordingEvents()
        : contract::RecordingWindowEvents(ClientSize, ClientSize, Red)
    {
    }
};

class QtBackendTest : public ::testing::Test {
protected:
    // Creates the window the program would: 320×320 at (263,135), fixed.
    QWidget* CreateNativeWindow()
    {
        // The backend does not hand out its widget, so the new one is the top-level widget missing
        // from this snapshot. The method gives nullptr if no new widget appears.
        const auto before = QApplication::topLevelWidgets();
        const std::set<QWidget*> existing(before.begin(), before.end());
        WindowOptions options;
        options.Left = 263;
        options.Top = 135;
        options.ClientWidth = options.ClientHeight = ClientSize;
        // Stored in the recorder so that both the tests and its event handlers reach the window.
        events.window = TheBackend().CreateNativeWindow(options, events);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!existing.contains(widget))
                return widget;
        }
        return nullptr;
    }

    // A failed expose wait only marks the test failed; the widget is still returned.
    QWidget* ShowWindow()
    {
        QWidget* widget = CreateNativeWindow();
        events.window->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget, GiveUpMs));
        return widget;
    }

    RecordingEvents events;
};

TEST_F(QtBackendTest, WindowHasFixedSizeAndNoMaximiseBox)
{
    QWidget* widget = ShowWindow();
    const Qt::WindowFlags flags = widget->windowFlags();
    EXPECT_TRUE(flags.testFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(widget->minimumSize(), QSize(ClientSize, ClientSize));
    EXPECT_EQ(widget->maximumSize(), QSize(ClientSize, ClientSize));
    EXPECT_EQ(widget->pos(), QPoint(263, 135));
}

TEST_F(QtBackendTest, TitleEndsAtANul)
{
    QWidget* widget = ShowWindow();
    // Seven characters with a NUL in the middle: both the backend's stored title and the QWindow's
    // title must stop at the NUL.
    events.window->SetTitle(std::string("cut\0off", 7));
    EXPECT_EQ(events.window->Title(), "cut");
    EXPECT_EQ(widget->windowHandle()->title(), "cut");
}

TEST_F(QtBackendTest, PresentedBeforeTheFirstShowIsKept)
{
    QWidget* widget = CreateNativeWindow();
    // The whole Red surface is presented first, then only the top row after painting it Blue, so
    // row 0 should show Blue and the rest Red.
    events.window->Present(events.client, std::span(&events.all, 1));
    events.client.FillRect(events.all, Blue);
    const Rect topRow { 0, 0, ClientSize, 1 };
    events.window->Present(events.client, std::span(&topRow, 1));
    // Emptying the client surface means a repaint from it could not supply these pixels; only what
    // the backend kept from the presents can.
    events.client = Surface();

    // Shown without a present in answer to the expose: what was presented
    // before is what the window shows.
    events.presentOnExpose = false;
    events.window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget, GiveUpMs));
    const QImage shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), Blue);
    EXPECT_EQ(shown.pixel(ClientSize - 1, 0), Blue);
    EXPECT_EQ(shown.pixel(0, 1), Red);
    EXPECT_EQ(shown.pixel(ClientSize - 1, ClientSize - 1), Red);
}

TEST_F(QtBackendTest, ExposesOnRestoreFromMinimised)
{
    QWidget* widget = ShowWindow();
    // Handling the minimise first keeps an expose it causes from being counted after the reset.
    widget->showMinimized();
    QCoreApplication::processEvents();
    events.exposes = 0;
    widget->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.exposes > 0; }, GiveUpMs));
}

TEST_F(QtBackendTest, SecondPressOfADoubleClickIsAPressToo)
{
    // Qt delivers it as an event type of its own.
    QWidget* widget = ShowWindow();
    const QPoint at(5, 6);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    // Exactly two down/up pairs at one point: the double-click's press must be neither dropped nor
    // doubled.
    const std::vector<std::string> twice { "down left 5,6", "up left 5,6", "down left 5,6", "up left 5,6" };
    EXPECT_EQ(events.calls, twice);
}

TEST_F(QtBackendTest, CloseLeavesTheWidgetToTheToolkit)
{
    // QPointer turns null when the widget is deleted, so the final wait can test for deletion
    // without a dangling pointer.
    QPointer<QWidget> widget = ShowWindow();
    // The close event is refused and turned into a close request, so close() reports false and the
    // widget stays up.
    EXPECT_FALSE(widget->close());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.closeRequests == 1; }, GiveUpMs));
    EXPECT_TRUE(widget->isVisible());

    // Destroyed while the toolkit answers the request, the widget goes once
    // that event has returned.
    events.destroyOnClose = true;
    widget->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.closeRequests == 2; }, GiveUpMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.isNull(); }, GiveUpMs));
}

TEST_F(QtBackendTest, TerminationSignalAsksTheWindowToClose)
{
    ShowWindow();
    // The close-request count must rise by exactly one for each signal raised.
    for (int signal : { SIGTERM, SIGINT }) {
        const int before = events.closeRequests;
        std::raise(signal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.closeRequests == before + 1; }, GiveUpMs)) << signal;
    }
}

TEST_F(QtBackendTest, TerminationSignalWithoutWindowEndsTheLoop)
{
    // Raised before Run starts, so the backend must hold the signal until its loop runs. The
    // watchdog makes a loop that ignores the signal fail instead of hanging.
    std::raise(SIGTERM);
    bool timedOut = false;
    auto watchdog = TheBackend().CreateTimer([&] {
        timedOut = true;
        TheBackend().Quit();
    });
    watchdog->Arm(TheBackend().MonotonicMs() + GiveUpMs);
    TheBackend().Run();
    EXPECT_FALSE(timedOut);
}

TEST_F(QtBackendTest, ErrorBoxIsACriticalMessageBoxWithOk)
{
    // Non-ASCII text with brackets and a backslash: it must come through verbatim as plain text.
    const std::string message = "ファイル []\\sketch5421365.jpg は開けません.";
    struct {
        bool shown = false;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QList<QMessageBox::StandardButton> buttons;
    } seen;
    std::unique_ptr<NativeTimer> inspector;
    // ShowErrorBox blocks in the box's modal loop, so the inspection runs from a timer inside it.
    // The timer re-arms every 5 ms until the box is active, records the box, then calls done(0) so
    // that ShowErrorBox returns.
    inspector = TheBackend().CreateTimer([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            inspector->Arm(TheBackend().MonotonicMs() + 5);
            return;
        }
        seen = { true, box->windowTitle(), box->text(), box->icon(), box->textFormat(), {} };
        for (QAbstractButton* button : box->buttons())
            seen.buttons.push_back(box->standardButton(button));
        box->done(0);
    });
    // Arm takes an absolute MonotonicMs deadline, so 0 is already past.
    inspector->Arm(0);

    TheBackend().ShowErrorBox("whiteout", message);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "whiteout");
    EXPECT_EQ(seen.text.toStdString(), message);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons, QList { QMessageBox::Ok });
}

TEST_F(QtBackendTest, IconsStayTransparent)
{
    // A fully transparent icon: the application icon and the window icon must both keep alpha 0 on
    // every pixel.
    const Surface blank(16, 16, 0x00000000);
    TheBackend().SetApplicationIdentity("whiteout", blank);
    QWidget* widget = CreateNativeWindow();
    events.window->SetIcon(blank);

    EXPECT_EQ(QCoreApplication::applicationName(), "whiteout");
    for (const QIcon& icon : { QApplication::windowIcon(), widget->windowIcon() }) {
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(16, 16).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    }
}

TEST_F(QtBackendTest, TimeOfDayIsUtcAndExecutableIsThisOne)
{
    EXPECT_TRUE(TheBackend().ExecutablePath().ends_with("/QtBackendTest"));
    const auto utcNow = [] { return std::int64_t(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay()); };
    const std::int64_t before = utcNow();
    const std::int64_t ofDay = TheBackend().UtcMsOfDay();
    const std::int64_t after = utcNow();
    // Unless midnight passed between the readings, ofDay lies between them.
    if (after >= before) {
        EXPECT_GE(ofDay, before);
        EXPECT_LE(ofDay, after);
    }
}

}
