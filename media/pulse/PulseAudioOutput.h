// The synthesizer's output as a stream of its own on the session's PulseAudio
// (or PipeWire) server.
#pragma once

#include "media/fluidsynth/FluidSequencer.h"

namespace media {

// nullptr where no server answers in time. When a server is there but does
// not answer in time, serverMute, if given, is set.
std::unique_ptr<AudioOutput> OpenPulseAudioOutput(fluid_settings_t* settings, fluid_synth_t* synth, bool* serverMute = nullptr);

}
