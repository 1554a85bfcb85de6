// Standard MIDI Files built byte by byte, so a test shows the tune it uses and
// the ways a file gets broken.
#pragma once

#include <cstdint>
#include <vector>

using MidiBytes = std::vector<std::uint8_t>;

inline void AppendBigEndian(MidiBytes& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline MidiBytes MidiHeader(std::uint32_t tracks, std::uint32_t division = 480, std::uint32_t format = 0)
{
    MidiBytes header { 'M', 'T', 'h', 'd', 0, 0, 0, 6 };
    AppendBigEndian(header, format, 2);
    AppendBigEndian(header, tracks, 2);
    AppendBigEndian(header, division, 2);
    return header;
}

inline MidiBytes Chunk(const char* tag, const MidiBytes& body)
{
    MidiBytes chunk(tag, tag + 4);
    AppendBigEndian(chunk, static_cast<std::uint32_t>(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

inline MidiBytes operator+(MidiBytes a, const MidiBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const MidiBytes EndOfTrack { 0x00, 0xFF, 0x2F, 0x00 };

// Three half-second notes two seconds apart at the default tempo (a beat lasts
// 0.5 s), dry and on the channel's default program; the track ends at 5 s.
inline MidiBytes ThreeNoteEvents()
{
    return {
        0x00, 0xB0, 91, 0,            // Little reverb
        0x00, 0xB0, 93, 0,            // and no chorus, so a cut note falls silent at once.
        0x00, 0x90, 72, 100,          // 0 s
        0x83, 0x60, 0x80, 72, 0,      // 0.5 s
        0x8B, 0x20, 0x90, 76, 100,    // 2 s
        0x83, 0x60, 76, 0,            // 2.5 s, running status and velocity 0.
        0x8B, 0x20, 0x90, 79, 100,    // 4 s
        0x83, 0x60, 0x80, 79, 0,      // 4.5 s
        0x83, 0x60, 0xFF, 0x2F, 0x00, // 5 s
    };
}

inline MidiBytes ThreeNotes()
{
    return MidiHeader(1) + Chunk("MTrk", ThreeNoteEvents());
}
