// Where command strings go on a platform whose MIDI sequencer is FluidSynth.
#include "media/CommandString.h"
#include "media/fluidsynth/FluidSequencer.h"

namespace media {

int PlatformSendCommandString(const std::string& command)
{
    return InterpretCommandString(command, OpenFluidSequencer);
}

} // namespace media
