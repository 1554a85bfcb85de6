// The browser backend (CreatePlatformBackend in an Emscripten build) and the
// one thing it offers beyond the contract, for tests that pump its events
// themselves.
#pragma once

#include "toolkit/Backend.h"

namespace toolkit::web {

// Waits for the page's next event and dispatches it, as Run does. The
// backend is the one CreatePlatformBackend made.
void DispatchNextEvent(Backend& backend);

}
