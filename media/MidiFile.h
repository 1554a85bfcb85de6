// Reads a Standard MIDI File safely, and checks it event by event, as a
// sequencer will read it, finding the instrument each channel starts with.
// Playing is left to the sequencer device.
#pragma once

#include "toolkit/FileData.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace media {

inline constexpr int MidiChannels = 16;
// A channel that sounds no note has no first program.
inline constexpr int NoNotes = -1;
// FluidSynth's player keeps at most this many tracks and ignores the rest.
inline constexpr std::uint32_t MostMidiTracks = 128;

// The program each channel plays its first note with, or NoNotes.
using ChannelPrograms = std::array<int, MidiChannels>;

// Why a file cannot be played; None when it can.
enum class MidiFault {
    None,
    NotMidi,           // No complete "MThd" header of six bytes.
    UnsupportedHeader, // Format above 2, no tracks or too many, or a division in SMPTE frames.
    Truncated,         // A chunk or its declared length runs past the end, or tracks are missing.
    BadEvent,          // An event that cannot be read, or that runs past its track.
    NoEndOfTrack,      // A track that does not close with its end-of-track event.
};

struct MidiFileCheck {
    MidiFault Fault = MidiFault::None;
    ChannelPrograms Programs {}; // Set when Fault is None.
};

// The whole tune file, or nothing when there is no plain file of at most 16 MB
// at the path: a huge file, a pipe or a device given the tune's name must not
// stall start-up.
std::optional<toolkit::Bytes> ReadTuneFile(const std::filesystem::path& file);

// Never reads outside the bytes, whatever they hold; chunks of unknown kinds are
// skipped, and whatever follows the declared tracks is ignored.
MidiFileCheck CheckMidiFile(std::span<const std::uint8_t> bytes);

} // namespace media
