/*
 * Drives media::CheckMidiFile with Standard MIDI Files built from the MidiFixtures.h helpers. A
 * parameterised table pairs each file with the MidiFault it must produce, from accepted files
 * through NotMidi, UnsupportedHeader, Truncated, BadEvent and NoEndOfTrack. Two further tests
 * check the ChannelPrograms result: for each of the 16 channels, the program in effect when it
 * first sounds, or NoNotes if it never does. One builds two tracks that interleave in time; the
 * other reads the demo tune from the source tree.
 */
#include "media/MidiFile.h"

#include "MidiFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using media::MidiFault;
using media::NoNotes;

struct FileCase {
    std::string Name;
    MidiBytes Content;
    MidiFault Expected;
};

std::vector<FileCase> FileCases()
{
    // The reference tune is built once and shared by the cases that copy or cut it.
    const MidiBytes tune = ThreeNotes();
    // One meta event at tick 0 followed by the end of track, used as the first track of a format 1
    // file.
    const MidiBytes tempoTrack { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00 };
    // The chunk declares a length of 0xFFFFFFFF but only four bytes follow. The checker must call
    // this Truncated from the declared length instead of trying to take that much.
    MidiBytes hugeLength = MidiHeader(1) + MidiBytes { 'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF } + EndOfTrack;
    // Notes on some cases. A header that declares 8 bytes is NotMidi. 0xE728 has its top bit set,
    // which selects SMPTE timing. In MetaRunsPastTrack the length 0x40 promises 64 bytes but one
    // follows. In SysExRunsPastTrack, 0x81 0x00 is a variable-length 128. In EventRunsPastTrack
    // the note-on's second data byte lies outside its 3-byte chunk, even though more bytes follow.
    // An end of track in a later chunk does not close an earlier one.
    return {
        { "Format0", tune, MidiFault::None },
        { "Format1", MidiHeader(2, 96, 1) + Chunk("MTrk", tempoTrack) + Chunk("MTrk", ThreeNoteEvents()),
            MidiFault::None },
        { "UnknownChunkSkipped", MidiHeader(1) + Chunk("XYZW", { 1, 2, 3 }) + Chunk("MTrk", ThreeNoteEvents()),
            MidiFault::None },
        { "BytesAfterTheTracksIgnored", tune + MidiBytes { 0xFF, 0xFF, 'M', 'T' }, MidiFault::None },
        { "BytesAfterEndOfTrackIgnored", MidiHeader(1) + Chunk("MTrk", EndOfTrack + MidiBytes { 0xF5, 0xF5 }),
            MidiFault::None },

        { "Empty", {}, MidiFault::NotMidi },
        { "Jpeg", { 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00 }, MidiFault::NotMidi },
        { "TruncatedHeader", MidiBytes(tune.begin(), tune.begin() + 10), MidiFault::NotMidi },
        { "LongHeader", MidiBytes { 'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 1, 0xE0, 0, 0 } + Chunk("MTrk", EndOfTrack),
            MidiFault::NotMidi },

        { "Format3", MidiHeader(1, 480, 3) + Chunk("MTrk", EndOfTrack), MidiFault::UnsupportedHeader },
        { "NoTracks", MidiHeader(0), MidiFault::UnsupportedHeader },
        { "MoreTracksThanThePlayerKeeps", MidiHeader(media::MostMidiTracks + 1, 480, 1), MidiFault::UnsupportedHeader },
        { "SmpteDivision", MidiHeader(1, 0xE728) + Chunk("MTrk", ThreeNoteEvents()), MidiFault::UnsupportedHeader },
        { "ZeroDivision", MidiHeader(1, 0) + Chunk("MTrk", ThreeNoteEvents()), MidiFault::UnsupportedHeader },

        { "HeaderOnly", MidiHeader(1), MidiFault::Truncated },
        { "TruncatedTrack", MidiBytes(tune.begin(), tune.end() - 10), MidiFault::Truncated },
        { "TruncatedChunkLength", MidiHeader(1) + MidiBytes { 'M', 'T', 'r', 'k', 0, 0 }, MidiFault::Truncated },
        { "HugeDeclaredLength", hugeLength, MidiFault::Truncated },
        { "UnknownChunkPastTheEnd", MidiHeader(1) + MidiBytes { 'X', 'Y', 'Z', 'W', 0, 0, 1, 0, 1, 2 }, MidiFault::Truncated },
        { "FewerTracksThanDeclared", MidiHeader(2, 480, 1) + Chunk("MTrk", ThreeNoteEvents()), MidiFault::Truncated },

        { "DataWithoutStatus", MidiHeader(1) + Chunk("MTrk", MidiBytes { 0x00, 60, 100 } + EndOfTrack), MidiFault::BadEvent },
        { "EventRunsPastTrack", MidiHeader(1) + Chunk("MTrk", { 0x00, 0x90, 60 }) + EndOfTrack, MidiFault::BadEvent },
        { "MetaRunsPastTrack", MidiHeader(1) + Chunk("MTrk", { 0x00, 0xFF, 0x01, 0x40, 'a' }), MidiFault::BadEvent },
        { "SysExRunsPastTrack", MidiHeader(1) + Chunk("MTrk", { 0x00, 0xF0, 0x81, 0x00, 0xF7 }), MidiFault::BadEvent },
        { "DeltaOfFiveBytes", MidiHeader(1) + Chunk("MTrk", MidiBytes { 0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1 } + EndOfTrack),
            MidiFault::BadEvent },
        { "SystemCommonStatus", MidiHeader(1) + Chunk("MTrk", MidiBytes { 0x00, 0xF2, 0, 0 } + EndOfTrack), MidiFault::BadEvent },
        { "StatusWhereDataBelongs", MidiHeader(1) + Chunk("MTrk", MidiBytes { 0x00, 0x90, 60, 0x80 } + EndOfTrack),
            MidiFault::BadEvent },
        { "NoEndOfTrack", MidiHeader(1) + Chunk("MTrk", { 0x00, 0x90, 60, 100 }), MidiFault::NoEndOfTrack },
        { "EndOfTrackOnlyInALaterChunk", MidiHeader(2, 480, 1) + Chunk("MTrk", { 0x00, 0x90, 60, 100 }) + Chunk("MTrk", EndOfTrack),
            MidiFault::NoEndOfTrack },
    };
}

// An empty fixture; the cases come only from GetParam().
class MidiFileCheckTest : public testing::TestWithParam<FileCase> {
};

TEST_P(MidiFileCheckTest, FindsTheFault)
{
    // Only Fault is compared; the programs are checked by the tests below.
    EXPECT_EQ(media::CheckMidiFile(GetParam().Content).Fault, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileCheckTest, testing::ValuesIn(FileCases()),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.Name; });

// Channel 1's program change at tick 0 precedes its note at tick 10, so it starts with 5; the
// change to 7 at tick 20 comes too late. Channel 3's first note, at 10+10+0+80 = tick 100 in the
// first track, shares its tick with the program change to 41 in the second track, and the expected
// 41 shows that the change counts. Channel 2 never sounds and channel 4 only changes program, so
// both are NoNotes. Channel 9 sounds without a change, so it has 0.
TEST(MidiFileProgramsTest, EachChannelStartsWithTheLastProgramBeforeItsFirstNote)
{
    const MidiBytes first {
        0x00,
        0xC1,
        5, // Channel 1 chooses 5 at tick 0,
        0x0A,
        0x91,
        60,
        100, // plays at 10
        0x0A,
        0xC1,
        7, // and changes later: it starts with 5.
        0x00,
        0x92,
        60,
        0, // Channel 2 only sends a note-on of velocity 0, which is a note-off.
        0x50,
        0x93,
        60,
        100, // Channel 3 plays first at tick 100
        0x00,
        0xFF,
        0x2F,
        0x00,
    };
    const MidiBytes second {
        0x32,
        0xC3,
        40, // and chooses 40 at 50 in another track,
        0x32,
        41, // then 41 at 100 itself, by running status: it starts with 41.
        0x00,
        0xC4,
        9, // Channel 4 chooses a program but plays nothing.
        0x00,
        0x99,
        36,
        100, // Channel 9 plays on General MIDI's first program.
        0x00,
        0xFF,
        0x2F,
        0x00,
    };
    // Format 1 with two tracks and 480 ticks per beat; the events of both tracks are judged on one
    // timeline.
    const media::MidiFileCheck check
        = media::CheckMidiFile(MidiHeader(2, 480, 1) + Chunk("MTrk", first) + Chunk("MTrk", second));
    ASSERT_EQ(check.Fault, MidiFault::None);
    // Indexed by channel, 0 to 15, as taken from the low nibble of the status byte.
    const media::ChannelPrograms expected { NoNotes, 5, NoNotes, 41, NoNotes, NoNotes, NoNotes, NoNotes,
        NoNotes, 0, NoNotes, NoNotes, NoNotes, NoNotes, NoNotes, NoNotes };
    EXPECT_EQ(check.Programs, expected);
}

TEST(MidiFileProgramsTest, DemoTuneIsValidWithItsFourInstruments)
{
    std::ifstream stream(std::filesystem::path(WHITEOUT_SOURCE_DIR) / "demo" / "[]" / ";;;;;.mid", std::ios::binary);
    const MidiBytes tune { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
    const media::MidiFileCheck check = media::CheckMidiFile(tune);
    ASSERT_EQ(check.Fault, MidiFault::None);
    // Pad, bass, music box and strings, as tools/make_tune.cpp chooses them.
    const media::ChannelPrograms expected { 89, 43, 10, 49, NoNotes, NoNotes, NoNotes, NoNotes,
        NoNotes, NoNotes, NoNotes, NoNotes, NoNotes, NoNotes, NoNotes, NoNotes };
    EXPECT_EQ(check.Programs, expected);
}

} // namespace
