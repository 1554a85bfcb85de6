// A toolkit timer on the page's setTimeout, its expiry queued as an event.
#pragma once

#include "toolkit/Backend.h"

#include <cstdint>
#include <functional>
#include <map>

namespace toolkit::web {

class WebTimer final : public NativeTimer {
public:
    // The timer adds itself to timers, under its id, while it lives.
    WebTimer(int id, std::function<void()> due, std::map<int, WebTimer*>& timers);
    ~WebTimer() override;

    void Arm(std::int64_t dueMs) override;
    void Disarm() override;

    // The page's expiry of the given arming.
    void Expired(int generation);

    // performance.now(), on which due times are given: it never jumps,
    // unlike the date.
    static std::int64_t NowMs();

private:
    int m_id;
    std::function<void()> m_due;
    std::map<int, WebTimer*>& m_timers;
    bool m_armed = false;
    int m_generation = 0;
};

}
