// The synthesizer's output as a stream of its own on the session's PulseAudio
// (or PipeWire) server.
#pragma once

#include "media/fluidsynth/FluidSequencer.h"

namespace media {

// nullptr where no server answers in time.
std::unique_ptr<AudioOutput> OpenPulseAudioOutput(fluid_settings_t* settings, fluid_synth_t* synth);

}
