// The tune file is outside data: any bytes may carry its name.
#include "media/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so reading one byte past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const media::MidiFileCheck check = media::CheckMidiFile(bytes);
    if (check.Fault != media::MidiFault::None)
        return 0;

    // A program is a data byte, and a channel without notes has none.
    for (const int program : check.Programs)
        Check(program == media::NoNotes || (program >= 0 && program < 128));

    // Reading stops after the declared tracks: whatever follows changes nothing.
    std::vector<std::uint8_t> longer = bytes;
    longer.insert(longer.end(), { 0x4D, 0x54, 0x72, 0x6B, 0xFF, 0xFF });
    const media::MidiFileCheck again = media::CheckMidiFile(longer);
    Check(again.Fault == media::MidiFault::None && again.Programs == check.Programs);
    return 0;
}
