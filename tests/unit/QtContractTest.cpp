// The backend contract on the Qt backend, reached from outside as QTest
// would: input is synthesised on the window's widget, pixels are grabbed.
#include "tests/contract/BackendContract.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <map>
#include <set>
#include <stdexcept>

using namespace toolkit;
using contract::BackendContract;

namespace {

// Generous: waits end as soon as their condition holds.
constexpr int GiveUpMs = 20000;

class QtProbe final : public contract::BackendProbe {
public:
    QtProbe()
        : m_backend(CreatePlatformBackend())
    {
    }

    Backend& TheBackend() override { return *m_backend; }

    bool PumpUntil(const std::function<bool()>& done) override { return QTest::qWaitFor(done, GiveUpMs); }

    // The backend keeps its widget to itself: the new top-level one is it.
    std::unique_ptr<NativeWindow> NewWindow(const WindowOptions& options, WindowEvents& events) override
    {
        const auto before = QApplication::topLevelWidgets();
        const std::set<QWidget*> existing(before.begin(), before.end());
        auto window = m_backend->CreateNativeWindow(options, events);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!existing.contains(widget))
                m_widgets[window.get()] = widget;
        }
        return window;
    }

    void Click(NativeWindow& window, int x, int y, MouseButton button) override
    {
        const Qt::MouseButton qtButton = button == MouseButton::Left ? Qt::LeftButton
            : button == MouseButton::Right                           ? Qt::RightButton
                                                                     : Qt::MiddleButton;
        // Through the native window, as the window system delivers input.
        // (QTest::mouseClick would take (0,0) for "the centre".)
        QWindow* handle = Widget(window).windowHandle();
        const QPointF at(x, y);
        QMouseEvent press(QEvent::MouseButtonPress, at, handle->mapToGlobal(at), qtButton, qtButton, {});
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, handle->mapToGlobal(at), qtButton, {}, {});
        QCoreApplication::sendEvent(handle, &release);
    }

    void RequestClose(NativeWindow& window) override { Widget(window).close(); }

    bool ErrorBoxUp() override { return Box() != nullptr; }

    void DismissErrorBox() override
    {
        if (QMessageBox* box = Box()) {
            const auto buttons = box->buttons();
            if (buttons.isEmpty())
                box->reject();
            else
                buttons.front()->click();
        }
    }

    std::optional<Surface> ShownPixels(NativeWindow& window) override
    {
        const QImage image = Widget(window).grab().toImage().convertToFormat(QImage::Format_RGB32);
        Surface pixels(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels.SetPixel(x, y, image.pixel(x, y));
        return pixels;
    }

    std::optional<std::string> WindowSystemTitle(NativeWindow& window) override
    {
        QWindow* handle = Widget(window).windowHandle();
        if (!handle)
            return std::nullopt;
        return handle->title().toLatin1().toStdString();
    }

private:
    QWidget& Widget(NativeWindow& window)
    {
        QWidget* widget = m_widgets.at(&window);
        if (!widget)
            throw std::logic_error("the window's widget is gone");
        return *widget;
    }

    static QMessageBox* Box() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

    std::unique_ptr<Backend> m_backend;
    std::map<NativeWindow*, QPointer<QWidget>> m_widgets;
};

// Qt allows one application per process: every check shares one backend,
// destroyed before the process exits.
class ProbeEnvironment : public testing::Environment {
public:
    void SetUp() override { s_probe = std::make_unique<QtProbe>(); }
    void TearDown() override { s_probe.reset(); }
    static inline std::unique_ptr<QtProbe> s_probe;
};
const auto* const environment = testing::AddGlobalTestEnvironment(new ProbeEnvironment);

contract::BackendProbe& TheQtProbe() { return *ProbeEnvironment::s_probe; }

INSTANTIATE_TEST_SUITE_P(Qt, BackendContract,
    testing::Values(contract::BackendUnderTest { "Qt", &TheQtProbe }));

}
