// On Windows the command strings go to the system's own multimedia service
// unchanged: its MIDI sequencer plays the tune.
#include "media/CommandString.h"

#include <windows.h>

namespace media {

int PlatformSendCommandString(const std::string& command)
{
    // No return text and no notification window: the program ignores every
    // result, and the service fails silently where no MIDI device exists.
    return int(mciSendStringA(command.c_str(), nullptr, 0, nullptr));
}

}
