// A toolkit timer on a single-shot QTimer.
#pragma once

#include "toolkit/Backend.h"

#include <QTimer>

#include <cstdint>
#include <functional>

namespace toolkit::qt {

class QtTimer final : public NativeTimer {
public:
    explicit QtTimer(std::function<void()> due);

    void Arm(std::int64_t dueMs) override;
    void Disarm() override { m_timer.stop(); }

    // The clock due times are given on: one that never jumps.
    static std::int64_t NowMs();

private:
    std::function<void()> m_due;
    QTimer m_timer;
};

}
