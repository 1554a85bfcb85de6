// SIGINT and SIGTERM, turned into a callback on the event loop's thread
// through a pipe that the signal handler writes one byte to. A signal caught
// before any loop runs waits in the pipe until one does.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace toolkit::qt {

#ifdef WHITEOUT_POSIX

class PosixSignals {
public:
    // Only one may exist at a time: the handlers are process-wide. Needs the
    // application object, whose event loop delivers the callback.
    explicit PosixSignals(std::function<void()> onSignal);
    ~PosixSignals();

    PosixSignals(const PosixSignals&) = delete;
    PosixSignals& operator=(const PosixSignals&) = delete;

private:
    void Drain();

    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

#else

// No POSIX signals here: the platform asks a program to end in its own way.
class PosixSignals {
public:
    explicit PosixSignals(std::function<void()>) { }
};

#endif

}
