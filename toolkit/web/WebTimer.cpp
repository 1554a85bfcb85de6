#include "toolkit/web/WebTimer.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <cmath>
#include <utility>

// The functions below are JavaScript, which the formatter would break.
// clang-format off
EM_JS(void, WebArmTimer, (int timer, int generation, double dueMs),
    { whiteoutPage.armTimer(timer, generation, dueMs); });
EM_JS(void, WebDisarmTimer, (int timer), { whiteoutPage.disarmTimer(timer); });
// clang-format on

namespace toolkit::web {

WebTimer::WebTimer(int id, std::function<void()> due, std::map<int, WebTimer*>& timers)
    : m_id(id)
    , m_due(std::move(due))
    , m_timers(timers)
{
    m_timers[m_id] = this;
}

WebTimer::~WebTimer()
{
    m_timers.erase(m_id);
    WebDisarmTimer(m_id);
}

// Each arming has its own number, so that an expiry already queued for an
// earlier one is recognised and dropped.
void WebTimer::Arm(std::int64_t dueMs)
{
    m_armed = true;
    WebArmTimer(m_id, ++m_generation, double(dueMs));
}

void WebTimer::Disarm()
{
    m_armed = false;
    ++m_generation;
    WebDisarmTimer(m_id);
}

void WebTimer::Expired(int generation)
{
    if (!m_armed || generation != m_generation)
        return;
    m_armed = false;
    m_due();
}

std::int64_t WebTimer::NowMs() { return std::int64_t(std::floor(emscripten_get_now())); }

}
