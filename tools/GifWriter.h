// A small animated GIF writer whose bytes depend on the frames alone: one
// palette for the whole animation, and every frame after the first carries only
// the pixels that changed, the rest transparent.
#pragma once

#include "toolkit/Surface.h"

#include <cstdint>
#include <vector>

namespace recorder {

struct GifFrame {
    toolkit::Surface Image;
    int DelayCentiseconds = 0;
};

// Frames share the first one's size; the animation loops for ever.
std::vector<std::uint8_t> EncodeGif(const std::vector<GifFrame>& frames);

}
