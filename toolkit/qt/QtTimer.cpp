/*
 * Wraps a single-shot precise QTimer: Arm turns an absolute due time on the steady clock into a
 * delay from now, and the timeout runs the callback.
 */
#include "toolkit/qt/QtTimer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace toolkit::qt {

QtTimer::QtTimer(std::function<void()> due)
    : m_due(std::move(due))
{
    // The default coarse timer slips by up to 5 % of its interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    // Each Arm fires at most once; starting it again replaces the pending timeout.
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_due(); });
}

void QtTimer::Arm(std::int64_t dueMs)
{
    // Due 1000 at now 1200 gives delay 0, firing at once; far delays are capped to fit start(int).
    const std::int64_t delay = std::clamp<std::int64_t>(dueMs - NowMs(), 0, INT_MAX);
    m_timer.start(int(delay));
}

std::int64_t QtTimer::NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}
