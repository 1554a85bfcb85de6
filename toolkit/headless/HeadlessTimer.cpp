/*
 * Each timer adds itself to the backend's list when made and removes itself when destroyed, so
 * Advance only scans live timers; each arming takes the next sequence number.
 */
#include "toolkit/headless/HeadlessTimer.h"

#include <algorithm>
#include <utility>

namespace toolkit {

HeadlessTimer::HeadlessTimer(HeadlessBackend& backend, std::function<void()> due)
    : Callback(std::move(due))
    , m_backend(backend)
{
    m_backend.m_timers.push_back(this);
}

HeadlessTimer::~HeadlessTimer()
{
    std::erase(m_backend.m_timers, this);
}

void HeadlessTimer::Arm(std::int64_t dueMs)
{
    Armed = true;
    DueMs = dueMs;
    Order = ++m_backend.m_armings;
}

}
