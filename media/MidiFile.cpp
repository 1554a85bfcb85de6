/*
 * Checks that a Standard MIDI File can be read to its end before a sequencer gets it, and finds
 * the program each channel starts with. ByteReader bounds every read. CheckMidiFile reads the
 * header, walks the chunks and hands each MTrk chunk to ScanTrack. ScanTrack records note-ons and
 * program changes into one ChannelStarts shared by all tracks. ChannelStarts::Programs then turns
 * them into the starting programs.
 */
#include "media/MidiFile.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace media {

namespace {

// Reads big-endian numbers and variable-length quantities, refusing to run past the end.
class ByteReader {
public:
    // The reader only points into bytes it does not own, and needs begin no later than end.
    ByteReader(const std::uint8_t* begin, const std::uint8_t* end)
        : Position(begin)
        , End(end)
    {
    }

    bool AtEnd() const { return Position == End; }
    std::size_t Left() const { return static_cast<std::size_t>(End - Position); }

    bool Byte(std::uint8_t& value)
    {
        if (AtEnd())
            return false;
        value = *Position++;
        return true;
    }

    // A byte with its top bit set is still consumed when this fails; every caller then gives up on
    // the track.
    bool DataByte(std::uint8_t& value) { return Byte(value) && value < 0x80; }

    bool BigEndian(int bytes, std::uint32_t& value)
    {
        value = 0;
        std::uint8_t byte = 0;
        for (int i = 0; i < bytes; ++i) {
            if (!Byte(byte))
                return false;
            // Bytes 00 00 00 06 give 6, the only header length accepted.
            value = value << 8 | byte;
        }
        return true;
    }

    // Seven bits come from each byte, and a set top bit means another byte follows; 0x81 0x00
    // gives 128. After four bytes (28 bits) a fifth continuation fails rather than overflowing.
    bool VariableLength(std::uint32_t& value)
    {
        value = 0;
        std::uint8_t byte = 0;
        for (int i = 0; i < 4; ++i) {
            if (!Byte(byte))
                return false;
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }

    bool Skip(std::size_t count)
    {
        if (count > Left())
            return false;
        Position += count;
        return true;
    }

    bool Tag(const char (&tag)[5])
    {
        if (Left() < 4 || !std::equal(tag, tag + 4, Position))
            return false;
        Position += 4;
        return true;
    }

    // Take checks nothing, so the caller must first make sure count is at most Left(), as
    // CheckMidiFile does.
    ByteReader Take(std::size_t count)
    {
        ByteReader part(Position, Position + count);
        Position += count;
        return part;
    }

private:
    const std::uint8_t* Position;
    const std::uint8_t* End;
};

// Where each channel's first note and its program changes fall, over all tracks.
class ChannelStarts {
public:
    // NoTick marks a channel without a note, so the first std::min in Note always replaces it.
    ChannelStarts() { FirstNote.fill(NoTick); }

    // The channel comes from the status byte's low nibble, so it always lies in 0–15.
    void Note(std::uint64_t tick, int channel) { FirstNote[channel] = std::min(FirstNote[channel], tick); }
    void Program(std::uint64_t tick, int channel, int program) { Changes[channel].push_back({ tick, program }); }

    // The last program chosen up to each channel's first note; General MIDI starts on 0.
    ChannelPrograms Programs() const
    {
        ChannelPrograms programs;
        for (int channel = 0; channel < MidiChannels; ++channel) {
            programs[channel] = FirstNote[channel] == NoTick ? NoNotes : 0;
            std::uint64_t chosenAt = 0;
            for (const auto& [tick, program] : Changes[channel]) {
                // Only changes at or before the first note count, and the latest of them wins.
                // With changes to 5 at tick 0 and to 7 at tick 100, and a first note at 50, the
                // channel gets 5. On equal ticks, the change stored later wins.
                if (programs[channel] != NoNotes && tick <= FirstNote[channel] && tick >= chosenAt) {
                    programs[channel] = program;
                    chosenAt = tick;
                }
            }
        }
        return programs;
    }

private:
    static constexpr std::uint64_t NoTick = UINT64_MAX;
    std::array<std::uint64_t, MidiChannels> FirstNote;
    std::array<std::vector<std::pair<std::uint64_t, int>>, MidiChannels> Changes;
};

MidiFault ScanTrack(ByteReader track, ChannelStarts& starts)
{
    // The tick is absolute across the track, summed from each event's delta.
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.AtEnd()) {
        std::uint32_t delta = 0;
        std::uint8_t status = 0;
        if (!track.VariableLength(delta) || !track.Byte(status))
            return MidiFault::BadEvent;
        tick += delta;
        if (status == 0xFF) {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!track.Byte(type) || !track.VariableLength(length) || !track.Skip(length))
                return MidiFault::BadEvent;
            // Meta type 0x2F ends the track, and any bytes after it in the chunk are left unread.
            if (type == 0x2F)
                return MidiFault::None;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length = 0;
            if (!track.VariableLength(length) || !track.Skip(length))
                return MidiFault::BadEvent;
            continue;
        }
        std::uint8_t first = 0;
        // Running status: a data byte in the status position reuses the previous status and is
        // itself the first data byte.
        if (status < 0x80) {
            if (running == 0)
                return MidiFault::BadEvent;
            first = status;
            status = running;
        } else if (status >= 0xF0 || !track.DataByte(first)) {
            return MidiFault::BadEvent;
        }
        running = status;
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        std::uint8_t second = 0;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other
        // channel message carries two.
        if (kind != 0xC0 && kind != 0xD0 && !track.DataByte(second))
            return MidiFault::BadEvent;
        // A note-on with velocity 0 is a note-off, so it does not count as a first note.
        if (kind == 0x90 && second > 0)
            starts.Note(tick, channel);
        else if (kind == 0xC0)
            starts.Program(tick, channel, first);
    }
    return MidiFault::NoEndOfTrack;
}

} // namespace

// FluidSynth itself accepts anything at first and only stops at the first
// unreadable byte, so the whole file is read here before it is handed over.
MidiFileCheck CheckMidiFile(std::span<const std::uint8_t> bytes)
{
    ByteReader file(bytes.data(), bytes.data() + bytes.size());
    std::uint32_t headerLength = 0;
    std::uint32_t format = 0;
    std::uint32_t tracks = 0;
    std::uint32_t division = 0;
    if (!file.Tag("MThd") || !file.BigEndian(4, headerLength) || headerLength != 6
        || !file.BigEndian(2, format) || !file.BigEndian(2, tracks) || !file.BigEndian(2, division))
        return { MidiFault::NotMidi };
    // Division with the top bit set counts SMPTE frames, which FluidSynth does not play.
    if (format > 2 || tracks == 0 || tracks > MostMidiTracks || division == 0 || (division & 0x8000) != 0)
        return { MidiFault::UnsupportedHeader };

    ChannelStarts starts;
    // Only MTrk chunks count toward the declared number of tracks, and the loop stops once that
    // many are read.
    for (std::uint32_t found = 0; found < tracks;) {
        std::uint32_t length = 0;
        const bool isTrack = file.Tag("MTrk");
        // Any other chunk's 4-byte tag is passed over before its length is read.
        if (!isTrack && !file.Skip(4))
            return { MidiFault::Truncated };
        // This check is what keeps the Take below inside the file.
        if (!file.BigEndian(4, length) || length > file.Left())
            return { MidiFault::Truncated };
        ByteReader chunk = file.Take(length);
        if (!isTrack)
            continue; // Chunks of unknown kinds are skipped, as the format asks.
        if (const MidiFault fault = ScanTrack(chunk, starts); fault != MidiFault::None)
            return { fault };
        ++found;
    }
    return { MidiFault::None, starts.Programs() };
}

std::optional<toolkit::Bytes> ReadTuneFile(const std::filesystem::path& file)
{
    constexpr std::size_t LargestTune = 16 * 1024 * 1024;
    return toolkit::ReadRegularFile(file.string(), LargestTune);
}

} // namespace media
