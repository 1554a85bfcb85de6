// The Qt 6 Widgets backend: one QApplication, one widget per window, a QTimer
// per toolkit timer, SIGINT/SIGTERM turned into close requests, and a clean
// end when the display goes away.
#include "toolkit/qt/PosixSignals.h"
#include "toolkit/qt/QtTimer.h"
#include "toolkit/qt/QtWindow.h"
#include "toolkit/qt/X11Connection.h"

#include <QApplication>
#include <QMessageBox>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

namespace toolkit::qt {

namespace {

// The program prints nothing, Qt's warnings included. A fatal one (the
// display cannot be opened at start) ends it with a failure status, where
// Qt would abort and leave a core.
void DropMessage(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        std::_Exit(EXIT_FAILURE);
}

// The executable's path as the system has it, bytes that need not be UTF-8;
// empty where the system does not say.
std::string ExecutableFileBytes()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.native();
}

// How long a display that refuses the connection at start is tried again.
constexpr std::chrono::seconds DisplayPatience { 5 };

// What Qt is told the program is called until it can say where it runs from.
constexpr const char* ProgramName = "whiteout";

class QtBackend final : public Backend {
public:
    QtBackend();
    ~QtBackend() override;

    std::string ExecutablePath() override { return m_executablePath; }
    void SetApplicationIdentity(const std::string& title, const Surface& icon) override;
    std::unique_ptr<NativeWindow> CreateNativeWindow(const WindowOptions& options, WindowEvents& events) override;
    std::unique_ptr<NativeTimer> CreateTimer(std::function<void()> due) override;
    std::int64_t MonotonicMs() override { return QtTimer::NowMs(); }
    void ShowErrorBox(const std::string& caption, const std::string& message) override;
    void SetDisplayLostHandler(std::function<void()> handler) override { m_displayLost = std::move(handler); }
    void Run() override;
    void Quit() override;

private:
    void OnTerminationSignal();
    [[noreturn]] void LoseDisplay();
    static void OnExit();

    // QApplication keeps references to argc and argv for its whole life.
    std::string m_executablePath = ProgramName;
    int m_argc = 1;
    std::array<char*, 2> m_argv {};
    std::unique_ptr<QApplication> m_application;
    std::vector<QtWindow*> m_windows;
    // The error boxes up now, innermost last.
    std::vector<QMessageBox*> m_errorBoxes;
    std::unique_ptr<PosixSignals> m_signals;
    std::unique_ptr<X11ConnectionWatch> m_connection;
    std::function<void()> m_displayLost;
    bool m_displayGone = false;
    bool m_running = false;
};

// The backend while it exists, for the exit hook.
QtBackend* g_backend = nullptr;

QtBackend::QtBackend()
{
    qInstallMessageHandler(DropMessage);
    // Whole scale factors keep every client pixel a crisp square.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // Only the program's name reaches Qt: the command line is not the program's input.
    m_argv = { m_executablePath.data(), nullptr };
    if (!QCoreApplication::instance()) {
        const DisplayProbe display(DisplayPatience);
        m_application = std::make_unique<QApplication>(m_argc, m_argv.data());
    }
    // Qt reads argv again when it names the first window (on X11 the instance
    // half of WM_CLASS), so from here on it sees the real file.
    if (const QString path = QCoreApplication::applicationFilePath(); !path.isEmpty())
        m_executablePath = path.toStdString();
    else if (const std::string bytes = ExecutableFileBytes(); !bytes.empty())
        m_executablePath = bytes; // A name that is not UTF-8, which Qt gives up on.
    m_argv[0] = m_executablePath.data();
    // Otherwise Qt writes the executable's name into an empty window title.
    QGuiApplication::setApplicationDisplayName(QString(""));
    // The toolkit decides when the program ends, also when an error box
    // shown before the main window is the last window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_signals = std::make_unique<PosixSignals>([this] { OnTerminationSignal(); });

    // When the display goes away Qt ends the process from inside its event
    // loop, with exit(); the static objects that exit() then destroys include
    // the toolkit's application, and with it this backend and the
    // QApplication, still running. The watch usually notices first; the exit
    // hook, which runs before the destructors of everything that existed when
    // it was registered, catches the rest.
    m_connection = std::make_unique<X11ConnectionWatch>([this] { LoseDisplay(); });
    g_backend = this;
    static const bool exitHooked = std::atexit(OnExit) == 0;
    (void)exitHooked;
}

QtBackend::~QtBackend()
{
    g_backend = nullptr;
    m_connection.reset();
    m_signals.reset();
    // Widgets of destroyed windows wait for a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::SetApplicationIdentity(const std::string& title, const Surface& icon)
{
    // On X11 this is the class half of WM_CLASS; it must be set before the
    // first window, since Qt reads it once.
    QCoreApplication::setApplicationName(QString::fromUtf8(title));
    QApplication::setWindowIcon(IconFromSurface(icon));
}

std::unique_ptr<NativeWindow> QtBackend::CreateNativeWindow(const WindowOptions& options, WindowEvents& events)
{
    return std::make_unique<QtWindow>(options, events, m_windows);
}

std::unique_ptr<NativeTimer> QtBackend::CreateTimer(std::function<void()> due)
{
    return std::make_unique<QtTimer>(std::move(due));
}

void QtBackend::ShowErrorBox(const std::string& caption, const std::string& message)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption), QString::fromUtf8(message), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    m_errorBoxes.push_back(&box);
    box.exec();
    std::erase(m_errorBoxes, &box);
}

void QtBackend::Run()
{
    m_running = true;
    QApplication::exec();
    m_running = false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::Quit()
{
    // exit() ends every running loop, an error box's too. Outside Run the
    // boxes are ended one by one instead: exit() outside the main loop would
    // make every later modal loop return at once, until the main one runs.
    if (m_running) {
        QCoreApplication::exit(0);
        return;
    }
    for (QMessageBox* box : m_errorBoxes)
        box->done(0);
}

void QtBackend::LoseDisplay()
{
    // Qt may find out too while the toolkit lets go, and exit() again: that
    // leads back here, and ends the process at once.
    if (!std::exchange(m_displayGone, true) && m_displayLost)
        m_displayLost();
    // Nothing of Qt is torn down: its objects expect a display to talk to.
    std::_Exit(EXIT_FAILURE);
}

void QtBackend::OnExit()
{
    // After a normal end the backend is gone before exit() is called.
    if (g_backend)
        g_backend->LoseDisplay();
}

void QtBackend::OnTerminationSignal()
{
    // Terminating asks the main window to close, as its close box would.
    if (m_windows.empty())
        Quit();
    else
        m_windows.front()->RequestClose();
}

}

}

std::unique_ptr<toolkit::Backend> toolkit::CreatePlatformBackend()
{
    return std::make_unique<qt::QtBackend>();
}
