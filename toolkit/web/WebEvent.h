// One event of the page's queue, as whiteout-page.js writes it: five 32-bit
// integers, whose kinds match the page's.
#pragma once

#include <cstdint>

namespace toolkit::web {

enum EventKind : int { TimerDue = 1,
    ButtonDown,
    ButtonUp,
    Exposure,
    CloseRequest,
    BoxDismissed };

struct Event {
    int Kind = 0;
    int Target = 0; // The window, timer or box.
    int Detail = 0; // The DOM button, or the timer's arming.
    int X = 0;
    int Y = 0;
};
static_assert(sizeof(Event) == 5 * sizeof(std::int32_t));

}
