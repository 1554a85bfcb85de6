// A headless timer: armed, it waits for the backend's clock to be moved past
// its due time.
#pragma once

#include "toolkit/headless/HeadlessBackend.h"

#include <cstdint>
#include <functional>

namespace toolkit {

class HeadlessTimer final : public NativeTimer {
public:
    HeadlessTimer(HeadlessBackend& backend, std::function<void()> due);
    ~HeadlessTimer() override;
    void Arm(std::int64_t dueMs) override;
    void Disarm() override { Armed = false; }

    std::function<void()> Callback;
    bool Armed = false;
    std::int64_t DueMs = 0;
    // Among timers due at the same time, the one armed first fires first.
    std::uint64_t Order = 0;

private:
    HeadlessBackend& m_backend;
};

}
