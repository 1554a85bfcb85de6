/*
 * Default UtcMsOfDay: system clock time since UTC midnight, in whole milliseconds.
 */
#include "toolkit/Backend.h"

#include <chrono>

namespace toolkit {

std::int64_t Backend::UtcMsOfDay()
{
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    return (now - floor<days>(now)).count();
}

}
