// Where command strings go on a platform whose MIDI sequencer is FluidSynth.
#include "media/CommandString.h"
#include "media/FluidSequencer.h"

#include <exception>

namespace media {

namespace {

// Trivially destructible, so it can still be read while static objects are being
// destroyed: a shutdown handler that runs after the interpreter is gone finds nothing open.
bool InterpreterDestroyed = false;

CommandInterpreter* Interpreter()
{
    struct Holder {
        CommandInterpreter Value { OpenFluidSequencer };
        ~Holder() { InterpreterDestroyed = true; }
    };
    if (InterpreterDestroyed)
        return nullptr;
    // Made on first use and destroyed at exit before the libraries it uses, which
    // closes whatever is still open and joins its threads.
    static Holder holder;
    return &holder.Value;
}

} // namespace

int PlatformSendCommandString(const std::string& command)
{
    // The sequencer fails silently by design: the program ignores every result and
    // must run on exactly as with sound, so even running out of memory or threads
    // while opening ends up as an error code here.
    try {
        CommandInterpreter* interpreter = Interpreter();
        if (interpreter == nullptr)
            return static_cast<int>(CommandError::DeviceUnavailable);
        return static_cast<int>(interpreter->Execute(command));
    } catch (const std::exception&) {
        return static_cast<int>(CommandError::DeviceUnavailable);
    }
}

} // namespace media
