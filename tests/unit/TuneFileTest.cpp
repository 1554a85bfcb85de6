// Whatever stands at the tune's path, start-up completes, the piece runs
// silently and closing ends it: the real command interpreter meets the thing,
// under a watchdog and a ceiling on single allocations.
#include "Form1Fixture.h"
#include "HostileFiles.h"

#include "media/fluidsynth/FluidSequencer.h"

#include <optional>
#include <ostream>
#include <utility>

using namespace toolkit;

namespace {

// One hostile thing to place at the tune's path; SparseSize is set only for the sparse cases.
struct TuneCase {
    std::string Name;
    Hostile Thing;
    std::uintmax_t SparseSize = 0;
};

// Makes googletest print a case by its name.
void PrintTo(const TuneCase& tune, std::ostream* out) { *out << tune.Name; }

// 4ull << 30 and 64ull << 30 give sparse files of 4 and 64 GiB.
const TuneCase Cases[] = {
    { "Fifo", Hostile::Fifo },
    { "Socket", Hostile::Socket },
    { "LinkToDevZero", Hostile::LinkToZero },
    { "LinkToDevUrandom", Hostile::LinkToRandom },
    { "Folder", Hostile::Folder },
    { "Unreadable", Hostile::Unreadable },
    { "Sparse4GB", Hostile::Sparse, 4ull << 30 },
    { "Sparse64GB", Hostile::Sparse, 64ull << 30 },
};

// Ceiling on a single allocation during start-up: 4 << 20 = 4194304 bytes.
constexpr std::size_t Ceiling = 4 << 20;
// Ms between ticks; advancing 3 * 2300 ms after the click must give Tick 3.
constexpr std::int64_t SequenceInterval = 2300;

class TuneFileTest : public Form1Fixture, public testing::WithParamInterface<TuneCase> {
protected:
    // The real sequencer behind the commands, each recorded with its result.
    // Members, so that closing the form in the fixture's tear-down still
    // finds them.
    media::CommandInterpreter Interpreter { media::OpenFluidSequencer };
    // Each command string paired with the interpreter's result, in the order sent.
    std::vector<std::pair<std::string, media::CommandError>> Sent;
};

TEST_P(TuneFileTest, StartUpCompletesAndThePieceRunsSilentlyUntilClosed)
{
    const TuneCase& tune = GetParam();
    ProvidePicture("dark-320.jpg");
    ASSERT_NO_FATAL_FAILURE(PlaceHostile(tune.Thing, "[]/;;;;;.mid", tune.SparseSize));

    // Every command string goes through the real interpreter, and its error is handed back as an
    // int.
    media::SetCommandStringHandler([this](const std::string& command) {
        Sent.emplace_back(command, Interpreter.Execute(command));
        return int(Sent.back().second);
    });

    const Watchdog watchdog("The piece with " + tune.Name + " as its tune");
    {
        // The ceiling applies only inside this block, to start-up; its largest allocation and peak
        // growth are kept as test properties.
        const AllocationCeiling ceiling(Ceiling);
        std::optional<AsUnprivilegedUser> user;
        // Only the unreadable case runs start-up as an unprivileged user; the test is skipped when
        // that cannot be arranged.
        if (tune.Thing == Hostile::Unreadable)
            user.emplace();
        if (user && !user->Skip().empty())
            GTEST_SKIP() << user->Skip();
        ASSERT_NO_FATAL_FAILURE(Start());
        RecordProperty("LargestAllocation", std::to_string(ceiling.Largest()));
        RecordProperty("PeakGrowth", std::to_string(ceiling.PeakGrowth()));
    }
    // The message is streamed only when the expectation fails, which means the list is not empty.
    EXPECT_TRUE(Backend->ErrorBoxes.empty()) << Backend->ErrorBoxes[0].Message;
    EXPECT_EQ(Form->CircleScale, 1);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].first, "open []\\;;;;;.mid type sequencer alias midifile");
    // Start-up must finish even though opening the thing fails.
    EXPECT_NE(Sent[0].second, media::CommandError::None) << "the thing was opened as a tune";

    Window->Click(100, 100);
    Backend->Advance(3 * SequenceInterval);
    EXPECT_EQ(Form->Tick, 3);
    EXPECT_TRUE(Backend->ErrorBoxes.empty());

    Window->RequestClose();
    EXPECT_TRUE(Backend->QuitRequested);
    Application->Shutdown();
    // Open plus three later commands; those three fail with UnknownAlias because the open never
    // made the alias, and the last is the close.
    ASSERT_EQ(Sent.size(), 4u);
    for (std::size_t i = 1; i < Sent.size(); ++i)
        EXPECT_EQ(Sent[i].second, media::CommandError::UnknownAlias) << Sent[i].first;
    EXPECT_EQ(Sent[3].first, "close midifile");
}

INSTANTIATE_TEST_SUITE_P(Things, TuneFileTest, testing::ValuesIn(Cases),
    [](const testing::TestParamInfo<TuneCase>& info) { return info.param.Name; });

}
