// In a browser the sequencer device is the page's: FluidSynth built for the
// web (js-synthesizer) plays the tune into the page's audio. The program only
// checks the file and hands its bytes over; the page loads the SoundFont
// and the synthesizer in the background and stays silent if it cannot.
#include "media/CommandString.h"
#include "media/MidiFile.h"
#include "toolkit/FileData.h"

#include <emscripten.h>
#include <emscripten/em_js.h>

#include <exception>
#include <optional>

// The functions below are JavaScript, which the formatter would break.
// clang-format off
EM_JS(int, WebOpenTune, (const void* bytes, int length),
    { return whiteoutPage.openTune(HEAPU8.slice(bytes, bytes + length)); });
EM_JS(int, WebPlayTune, (int tune), { return whiteoutPage.playTune(tune) ? 1 : 0; });
EM_JS(void, WebStopTune, (int tune), { whiteoutPage.stopTune(tune); });
EM_JS(void, WebCloseTune, (int tune), { whiteoutPage.closeTune(tune); });
// clang-format on

namespace media {

namespace {

class WebSequencer final : public SequencerDevice {
public:
    explicit WebSequencer(int tune)
        : Tune(tune)
    {
    }
    ~WebSequencer() override { WebCloseTune(Tune); }
    WebSequencer(const WebSequencer&) = delete;
    WebSequencer& operator=(const WebSequencer&) = delete;

    CommandError Play() override { return WebPlayTune(Tune) ? CommandError::None : CommandError::DeviceUnavailable; }
    CommandError Stop() override
    {
        WebStopTune(Tune);
        return CommandError::None;
    }

private:
    int Tune;
};

OpenedDevice OpenWebSequencer(const std::filesystem::path& element)
{
    const std::optional<toolkit::Bytes> bytes = ReadTuneFile(element);
    if (!bytes)
        return { CommandError::ElementNotFound, nullptr };
    if (CheckMidiFile(*bytes).Fault != MidiFault::None)
        return { CommandError::InvalidElement, nullptr };
    const int tune = WebOpenTune(bytes->data(), static_cast<int>(bytes->size()));
    if (tune <= 0)
        return { CommandError::DeviceUnavailable, nullptr };
    return { CommandError::None, std::make_unique<WebSequencer>(tune) };
}

} // namespace

int PlatformSendCommandString(const std::string& command)
{
    return InterpretCommandString(command, OpenWebSequencer);
}

} // namespace media
