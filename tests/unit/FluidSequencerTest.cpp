/*
 * Tests the FluidSynth-backed MIDI sequencer device by giving it an audio output and a clock that
 * the test thread drives. ManualRenderer's factory hands the sequencer outputs that share one
 * State with the renderer. Rendering pulls samples from whatever synth the live output registered,
 * and destroying that output marks it released. The fixture's clock reads an atomic time point
 * that only Advance moves, so elapsed time is whatever the test says it is. Each command is
 * followed by Synchronize, and the test then renders and compares per-window peaks with Audible;
 * the shutdown and exit tests instead count the process's threads before and after.
 */
#include "media/fluidsynth/FluidSequencer.h"

#include "MidiFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::CommandError;
using media::FluidSequencer;

// The demo tune from the source tree: the first test plays it through, and the shutdown and exit
// tests use it as a tune long enough to still be loading or playing when torn down.
const std::filesystem::path DemoTune = std::filesystem::path(WHITEOUT_SOURCE_DIR) / "demo" / "[]" / ";;;;;.mid";

// Counts the entries of /proc/self/task, one per thread of this process, so it works only where
// that Linux directory exists. Tests compare counts before and after, so threads the test
// framework already had cancel out.
int ThreadCount()
{
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Anything below this is silence; the quietest note here peaks near 0.02.
constexpr float Audible = 1e-3f;

// The audio output of a test: samples are rendered on the test's thread, in the
// amounts the test asks for, so the test decides how far the tune has played.
class ManualRenderer {
public:
    media::AudioOutputFactory Factory()
    {
        // The lambda holds its own copy of the shared pointer, so State outlives the renderer for
        // as long as the factory or any Output it made is alive.
        return [shared = Shared](fluid_settings_t* settings, fluid_synth_t* synth) -> std::unique_ptr<media::AudioOutput> {
            // A null result is how the factory reports that there is no audio device, and it
            // leaves Made uncounted.
            if (shared->Unplugged)
                return nullptr;
            return std::make_unique<Output>(shared, settings, synth);
        };
    }

    // While unplugged, the factory finds no audio device.
    void SetUnplugged(bool unplugged)
    {
        std::lock_guard lock(Shared->Mutex);
        Shared->Unplugged = unplugged;
    }

    // The output there is says its way to the speakers broke, as a sound server's going away does.
    void LoseOutput()
    {
        std::lock_guard lock(Shared->Mutex);
        Shared->Lost = true;
    }

    int OutputsMade() const
    {
        std::lock_guard lock(Shared->Mutex);
        return Shared->Made;
    }

    // Renders some seconds; false, rendering nothing, when the device has no output.
    bool Render(double seconds)
    {
        // The mutex is held through the whole write, so an Output's destructor, which clears Synth
        // under the same mutex, cannot run between the null check and the render.
        std::lock_guard lock(Shared->Mutex);
        if (Shared->Synth == nullptr)
            return false;
        // Truncates toward zero: 0.1 s at 44100 Hz gives 4410 frames, and 2.25 s gives 99225.
        const int frames = static_cast<int>(seconds * Shared->SampleRate);
        std::vector<float> left(frames), right(frames);
        // Left and right go to separate buffers, each starting at offset 0 with a stride of 1, so
        // the samples are not interleaved.
        fluid_synth_write_float(Shared->Synth, frames, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < frames; ++i)
            Samples.push_back(std::max(std::abs(left[i]), std::abs(right[i])));
        return true;
    }

    // Renders until the device releases its output, or up to the limit.
    void RenderUntilReleased(double limitSeconds)
    {
        // Renders in 0.1 s chunks until Render reports no output or the limit is reached. The wait
        // that follows then gives a release still in progress up to 5 s, and returns at once if
        // Synth is already null.
        while (RenderedSeconds() < limitSeconds && Render(0.1)) {
        }
        std::unique_lock lock(Shared->Mutex);
        Shared->Released.wait_for(lock, std::chrono::seconds(5), [this] { return Shared->Synth == nullptr; });
    }

    bool HasOutput() const
    {
        std::lock_guard lock(Shared->Mutex);
        return Shared->Synth != nullptr;
    }

    // Worked example: 88200 recorded frames at 44100 Hz give 2 s. The rate is the one the latest
    // Output read from the synth's settings.
    double RenderedSeconds() const { return static_cast<double>(Samples.size()) / Shared->SampleRate; }

    // Seconds become frame indices, and the end is clamped to what has been rendered. A window
    // past the rendered audio therefore yields 0 and counts as silence.
    float Peak(double fromSeconds, double toSeconds) const
    {
        const auto from = static_cast<std::size_t>(fromSeconds * Shared->SampleRate);
        const auto to = std::min(Samples.size(), static_cast<std::size_t>(toSeconds * Shared->SampleRate));
        float peak = 0;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, Samples[i]);
        return peak;
    }

private:
    // The single record shared by the renderer and every Output. An Output's constructor sets
    // Synth and its destructor clears it, Made counts the outputs constructed, and Lost is what
    // the current output reports.
    struct State {
        mutable std::mutex Mutex;
        std::condition_variable Released;
        fluid_synth_t* Synth = nullptr;
        // Stays at 44100 until the first Output reads the synth's own rate.
        double SampleRate = 44100;
        int Made = 0;
        bool Unplugged = false;
        bool Lost = false;
    };

    class Output final : public media::AudioOutput {
    public:
        // Each new output takes the synth's sample rate, registers the synth for rendering and
        // clears Lost. Clearing Lost means an output made after a loss reports itself healthy
        // again.
        Output(std::shared_ptr<State> shared, fluid_settings_t* settings, fluid_synth_t* synth)
            : Shared(std::move(shared))
        {
            std::lock_guard lock(Shared->Mutex);
            fluid_settings_getnum(settings, "synth.sample-rate", &Shared->SampleRate);
            Shared->Synth = synth;
            Shared->Lost = false;
            ++Shared->Made;
        }
        // Reports the flag that LoseOutput sets, so the sequencer sees a broken output without the
        // object going away.
        bool Lost() const override
        {
            std::lock_guard lock(Shared->Mutex);
            return Shared->Lost;
        }
        // Synth is cleared under the lock and waiters are woken after it is released. This lets
        // RenderUntilReleased's wait see a null Synth as soon as the sequencer destroys its
        // output.
        ~Output() override
        {
            {
                std::lock_guard lock(Shared->Mutex);
                Shared->Synth = nullptr;
            }
            Shared->Released.notify_all();
        }

    private:
        std::shared_ptr<State> Shared;
    };

    std::shared_ptr<State> Shared = std::make_shared<State>();
    std::vector<float> Samples; // The louder channel of each frame.
};

// Each test gets its own scratch folder, a manual renderer and a clock that starts at the steady
// clock's epoch and moves only when the test calls Advance.
class FluidSequencerTest : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(Folder); }

    // Creates the folder on first use, so tests that write nothing leave nothing for TearDown to
    // find.
    std::filesystem::path Write(const std::string& name, const MidiBytes& bytes)
    {
        std::filesystem::create_directories(Folder);
        const std::filesystem::path path = Folder / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Aggregate initialisation in field order: the default SoundFont, the renderer's output
    // factory, and a clock that returns the fixture's Now.
    FluidSequencer::Options Offline()
    {
        return { media::DefaultSoundFont(), Renderer.Factory(), [this] { return Now.load(); } };
    }

    // Converts a double number of seconds into the steady clock's own ticks. For example,
    // Advance(2.5) moves Now exactly 2.5 s, whatever the clock's period is.
    void Advance(double seconds)
    {
        Now = Now.load() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }

    // Throws on any open error so that the test fails. Otherwise it takes ownership of the device
    // and downcasts it, because Open returns it through the base device pointer.
    std::unique_ptr<FluidSequencer> OpenOffline(const std::filesystem::path& file)
    {
        media::OpenedDevice opened = FluidSequencer::Open(file, Offline());
        if (opened.Error != CommandError::None)
            throw std::runtime_error("cannot open " + file.string());
        return std::unique_ptr<FluidSequencer>(static_cast<FluidSequencer*>(opened.Device.release()));
    }

    std::filesystem::path Folder = std::filesystem::path(testing::TempDir())
        / ("fluid-sequencer-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    ManualRenderer Renderer;
    // Starts at the epoch time point, and the sequencer reads only this value, so no wall-clock
    // time reaches it.
    std::atomic<std::chrono::steady_clock::time_point> Now { std::chrono::steady_clock::time_point {} };
};

TEST_F(FluidSequencerTest, DemoTuneSoundsThroughoutForTwoToTwoAndAHalfMinutes)
{
    // The check needs the system General MIDI SoundFont package; without it the test stops here
    // with that message.
    ASSERT_FALSE(media::DefaultSoundFont().empty()) << "fluid-soundfont-gm is not installed";
    const auto sequencer = OpenOffline(DemoTune);
    ASSERT_EQ(sequencer->Play(), CommandError::None);
    sequencer->Synchronize();
    // The 200 s limit is well past the 150 s the tune may last. Rendering stops as soon as the
    // sequencer lets go of its output at the end.
    Renderer.RenderUntilReleased(200);
    EXPECT_FALSE(Renderer.HasOutput()) << "the output outlived the tune";

    // Walks whole-second windows. An audible window records the gap since the end of the previous
    // audible one, and lastAudible ends up at the end of the last audible second. Worked example:
    // audio up to second 6 and again in second 10 gives a silence of 4 s.
    double lastAudible = 0;
    double longestSilence = 0;
    for (double second = 0; second < Renderer.RenderedSeconds(); ++second) {
        if (Renderer.Peak(second, second + 1) >= Audible) {
            longestSilence = std::max(longestSilence, second - lastAudible);
            lastAudible = second + 1;
        }
    }
    EXPECT_GE(Renderer.Peak(0, 3), Audible) << "the tune starts late";
    EXPECT_GE(lastAudible, 120);
    EXPECT_LE(lastAudible, 150);
    EXPECT_LT(longestSilence, 5);
}

TEST_F(FluidSequencerTest, StopHaltsAndPlayGoesOnFromThere)
{
    const auto sequencer = OpenOffline(Write("three.mid", ThreeNotes()));
    sequencer->Play();
    sequencer->Synchronize();
    // ThreeNotes sounds notes at 0 s, 2 s and 4 s, so 2.25 s of audio covers the first note and
    // the start of the second.
    ASSERT_TRUE(Renderer.Render(2.25)); // Into the second note.
    EXPECT_GE(Renderer.Peak(0, 0.5), Audible);
    EXPECT_GE(Renderer.Peak(2.0, 2.25), Audible);

    EXPECT_EQ(sequencer->Stop(), CommandError::None);
    sequencer->Synchronize();
    // After Stop the output has been released, so Render finds no synth and returns false.
    EXPECT_FALSE(Renderer.Render(0.1)) << "a stopped sequencer still renders";

    // Going on from 2.25 s, the second note stays cut and the third sounds at 4 s;
    // from the start, the first note would sound at once.
    sequencer->Play();
    sequencer->Synchronize();
    ASSERT_TRUE(Renderer.Render(1.0));
    // A play while playing changes nothing.
    sequencer->Play();
    sequencer->Synchronize();
    ASSERT_TRUE(Renderer.Render(1.0));
    // Playing resumed at 2.25 s, and 2 s of audio has been rendered since, reaching 4.25 s. The
    // cut second note stays silent up to 3.95 s, and the third note starts at 4 s.
    EXPECT_LT(Renderer.Peak(2.35, 3.95), Audible);
    EXPECT_GE(Renderer.Peak(4.0, 4.25), Audible);
    // One output for the first play and one for the resumed play; the second Play while playing
    // made none.
    EXPECT_EQ(Renderer.OutputsMade(), 2);
}

TEST_F(FluidSequencerTest, AtTheEndOutputIsReleasedAndPlayDoesNothing)
{
    const auto sequencer = OpenOffline(Write("three.mid", ThreeNotes()));
    sequencer->Play();
    sequencer->Synchronize();
    // The 30 s limit is far beyond the three-note tune's end, so the loop ends once the sequencer
    // releases the output.
    Renderer.RenderUntilReleased(30);
    ASSERT_FALSE(Renderer.HasOutput());
    EXPECT_GE(Renderer.Peak(4, 4.5), Audible);

    for (int click = 0; click < 2; ++click) {
        EXPECT_EQ(sequencer->Play(), CommandError::None);
        sequencer->Synchronize();
        EXPECT_FALSE(Renderer.Render(0.5)) << "a play at the end made audio work";
    }
    EXPECT_EQ(sequencer->Stop(), CommandError::None);
    // Only the first play ever made an output: neither Play after the end nor the final Stop
    // opened another.
    EXPECT_EQ(Renderer.OutputsMade(), 1);
}

TEST_F(FluidSequencerTest, WithoutAudioDevicePlayFailsSilentlyAndKeepsThePosition)
{
    const auto sequencer = OpenOffline(Write("three.mid", ThreeNotes()));
    Renderer.SetUnplugged(true);
    // Play still reports success, and with no device nothing was made and the position stays at 0.
    EXPECT_EQ(sequencer->Play(), CommandError::None);
    sequencer->Synchronize();
    EXPECT_EQ(Renderer.OutputsMade(), 0);

    Renderer.SetUnplugged(false);
    sequencer->Play();
    sequencer->Synchronize();
    ASSERT_TRUE(Renderer.Render(0.5));
    EXPECT_GE(Renderer.Peak(0, 0.5), Audible) << "the tune did not start from the beginning";
}

// The tune goes on by the clock while the output is lost, and a new output
// takes up where it is by then: the notes stay in step with the glitches.
TEST_F(FluidSequencerTest, LostOutputComesBackWhereTheClockIs)
{
    const auto sequencer = OpenOffline(Write("three.mid", ThreeNotes()));
    sequencer->Play();
    sequencer->Synchronize();
    ASSERT_TRUE(Renderer.Render(0.25));

    Renderer.LoseOutput();
    // Unplugging at the same time means the sequencer's attempt to replace the lost output gets
    // null back, so it is left with none.
    Renderer.SetUnplugged(true);
    sequencer->Synchronize();
    EXPECT_FALSE(Renderer.HasOutput()) << "a lost output was kept";
    Advance(2.5); // Past the second note, while nothing can be had.
    sequencer->Synchronize();
    // Made stays 1 because the factory returns null without counting while unplugged.
    EXPECT_EQ(Renderer.OutputsMade(), 1);

    Renderer.SetUnplugged(false);
    // The clock has moved 2.5 + 1.0 s since the loss at 0.25 s rendered, which puts the tune at
    // 3.75 s. The third note therefore falls 0.25 s into the new output, between the two windows
    // checked below.
    Advance(1.0); // 3.75 s into the tune.
    sequencer->Synchronize();
    ASSERT_EQ(Renderer.OutputsMade(), 2) << "no new output after the device came back";
    const double back = Renderer.RenderedSeconds();
    ASSERT_TRUE(Renderer.Render(0.5));
    // From 0.25 s on, the first note's end would be heard at once.
    EXPECT_LT(Renderer.Peak(back, back + 0.2), Audible) << "the tune went on from where it was lost";
    EXPECT_GE(Renderer.Peak(back + 0.3, back + 0.5), Audible) << "the third note is not at 4 s";
}

TEST_F(FluidSequencerTest, OutputThatNeverComesBackLetsTheTuneEndSilently)
{
    const auto sequencer = OpenOffline(Write("three.mid", ThreeNotes()));
    sequencer->Play();
    sequencer->Synchronize();
    Renderer.LoseOutput();
    Renderer.SetUnplugged(true);
    sequencer->Synchronize();
    // Seven seconds of clock past the loss, plus 2 more after replugging, carry the tune beyond
    // its third note at 4 s and so to its end.
    for (int second = 0; second < 7; ++second) {
        Advance(1.0);
        sequencer->Synchronize();
    }
    Renderer.SetUnplugged(false);
    Advance(2.0);
    sequencer->Synchronize();
    sequencer->Play();
    sequencer->Synchronize();
    EXPECT_EQ(Renderer.OutputsMade(), 1) << "an output was opened after the tune's end";
}

// An output that is still being opened when the sequencer goes, as with a
// sound server that accepts and never answers, is left behind, not waited for.
TEST_F(FluidSequencerTest, EndDoesNotWaitForAnOutputBeingOpened)
{
    // A blocking factory. Entered tells the test that the sequencer's thread is inside the
    // factory, and Open is what lets that call return.
    struct Gate {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Entered = false;
        bool Open = false;
    };
    const auto gate = std::make_shared<Gate>();
    FluidSequencer::Options options = Offline();
    options.Output = [gate](fluid_settings_t*, fluid_synth_t*) -> std::unique_ptr<media::AudioOutput> {
        std::unique_lock lock(gate->Mutex);
        gate->Entered = true;
        gate->Changed.notify_all();
        gate->Changed.wait(lock, [&] { return gate->Open; });
        return nullptr;
    };
    const int before = ThreadCount();
    media::OpenedDevice opened = FluidSequencer::Open(Write("three.mid", ThreeNotes()), std::move(options));
    ASSERT_EQ(opened.Error, CommandError::None);
    opened.Device->Play();
    {
        std::unique_lock lock(gate->Mutex);
        gate->Changed.wait(lock, [&] { return gate->Entered; });
    }
    // Destroys the device while the factory is still blocked. If the destructor waited for the
    // factory, this would hang, and Open would not be false by the next check.
    opened.Device.reset();
    {
        std::lock_guard lock(gate->Mutex);
        EXPECT_FALSE(gate->Open) << "the end waited for the output";
        gate->Open = true;
    }
    gate->Changed.notify_all();
    // Once the audio system lets go, the thread left behind finishes by itself.
    for (int look = 0; look < 500 && ThreadCount() != before; ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadCount(), before);
}

// What the file check refuses, the sequencer does not open.
TEST_F(FluidSequencerTest, UnplayableFileIsInvalid)
{
    const MidiBytes tune = ThreeNotes();
    const media::OpenedDevice opened
        = FluidSequencer::Open(Write("cut.mid", MidiBytes(tune.begin(), tune.end() - 1)), Offline());
    EXPECT_EQ(opened.Error, CommandError::InvalidElement);
    EXPECT_EQ(opened.Device, nullptr);
}

TEST_F(FluidSequencerTest, MissingFileIsNotFound)
{
    const media::OpenedDevice opened = FluidSequencer::Open(Folder / "missing.mid", Offline());
    EXPECT_EQ(opened.Error, CommandError::ElementNotFound);
}

TEST_F(FluidSequencerTest, WithoutSoundFontEveryCommandFailsSilently)
{
    const std::filesystem::path tune = Write("three.mid", ThreeNotes());
    FluidSequencer::Options none = Offline();
    none.SoundFont = Folder / "missing.sf2";
    // A missing SoundFont is refused at Open itself.
    EXPECT_EQ(FluidSequencer::Open(tune, none).Error, CommandError::DeviceUnavailable);

    // A SoundFont that exists but does not load fails only once the thread has tried.
    FluidSequencer::Options broken = Offline();
    // The file holds only a RIFF tag and a zero size, so it exists but cannot load. Open succeeds,
    // and the failure shows only after Synchronize.
    broken.SoundFont = Write("broken.sf2", { 'R', 'I', 'F', 'F', 0, 0, 0, 0 });
    media::OpenedDevice opened = FluidSequencer::Open(tune, broken);
    ASSERT_EQ(opened.Error, CommandError::None);
    auto& sequencer = static_cast<FluidSequencer&>(*opened.Device);
    sequencer.Synchronize();
    EXPECT_EQ(sequencer.Play(), CommandError::DeviceUnavailable);
    EXPECT_EQ(sequencer.Stop(), CommandError::DeviceUnavailable);
    EXPECT_EQ(Renderer.OutputsMade(), 0);
}

// The stage a sequencer has reached when it is destroyed in the shutdown test; this is the
// namespace's own enum, not ManualRenderer's private State.
enum class State { Loading,
    Opened,
    Playing,
    Stopped,
    Ended };

class SequencerShutdownTest : public FluidSequencerTest, public testing::WithParamInterface<State> {
};

// Plays through FluidSynth's file driver, which has a thread of its own like a sound card's.
media::AudioOutputFactory FileDriver(std::filesystem::path file)
{
    // Selects FluidSynth's file audio driver and its output file in the settings, then opens the
    // driver through the media library, so the output runs a driver thread of its own.
    return [file](fluid_settings_t* settings, fluid_synth_t* synth) {
        fluid_settings_setstr(settings, "audio.driver", "file");
        fluid_settings_setstr(settings, "audio.file.name", file.c_str());
        return media::OpenAudioDriver(settings, synth);
    };
}

TEST_P(SequencerShutdownTest, LeavesNoThreadBehind)
{
    const int before = ThreadCount();
    {
        FluidSequencer::Options options = Offline();
        const State state = GetParam();
        // Only these two states use the file driver, so that real driver threads exist to be torn
        // down. The other states keep the manual renderer, whose outputs start no thread.
        if (state == State::Playing || state == State::Stopped)
            options.Output = FileDriver(Folder / "out.raw");
        std::filesystem::create_directories(Folder);
        // Ended uses the short three-note tune so that it can play out within 30 s; the other
        // states use the long demo tune.
        media::OpenedDevice opened = FluidSequencer::Open(state == State::Ended ? Write("t.mid", ThreeNotes()) : DemoTune,
            std::move(options));
        ASSERT_EQ(opened.Error, CommandError::None);
        auto& sequencer = static_cast<FluidSequencer&>(*opened.Device);
        // Loading skips Synchronize, so the device is destroyed while its load may still be under
        // way.
        if (state != State::Loading)
            sequencer.Synchronize();
        if (state == State::Playing || state == State::Stopped || state == State::Ended) {
            sequencer.Play();
            sequencer.Synchronize();
        }
        if (state == State::Playing) {
            // More than one thread above the start: the sequencer's own and at least one belonging
            // to the driver.
            EXPECT_GT(ThreadCount(), before + 1) << "the file driver did not start";
        }
        if (state == State::Stopped) {
            sequencer.Stop();
            sequencer.Synchronize();
        }
        if (state == State::Ended) {
            Renderer.RenderUntilReleased(30);
            ASSERT_FALSE(Renderer.HasOutput());
        }
    }
    // Leaving the block destroyed the device, so every thread it started must already be gone.
    EXPECT_EQ(ThreadCount(), before);
}

std::string StateName(const testing::TestParamInfo<State>& info)
{
    // The names are indexed by the enum's value, so their order must follow State's.
    const std::array<const char*, 5> names { "Loading", "Opened", "Playing", "Stopped", "Ended" };
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(States, SequencerShutdownTest,
    testing::Values(State::Loading, State::Opened, State::Playing, State::Stopped, State::Ended),
    StateName);

// At exit, whatever the program left open is closed by static destruction. A
// handler registered before the first command runs after that, and exits with
// 100 plus the threads that are left over.
constexpr int NoThreadLeft = 100;
// Set inside each death-test child, so the count is the child's own.
int ThreadsAtStart = 0;

void ExitWithThreadsLeft()
{
    // _Exit ends the process at once, without running further exit handlers or destructors. An
    // exit code of exactly 100 means no thread was left.
    std::_Exit(NoThreadLeft + ThreadCount() - ThreadsAtStart);
}

TEST(ProcessExitTest, LeavesNoThreadWhateverIsOpen)
{
    // The threadsafe style runs the child by re-executing the test binary rather than forking a
    // process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string open = "open " + DemoTune.string() + " type sequencer alias midifile";
    // Cases: stop with nothing open, open only, open then play, and a full open, play, stop and
    // close.
    const std::vector<std::vector<std::string>> programs {
        { "stop midifile" },
        { open },
        { open, "play midifile" },
        { open, "play midifile", "stop midifile", "close midifile" },
    };
    for (const auto& commands : programs) {
        EXPECT_EXIT(
            {
                ThreadsAtStart = ThreadCount();
                std::atexit(ExitWithThreadsLeft);
                for (const std::string& command : commands)
                    media::SendCommandString(command);
                std::exit(0);
            },
            testing::ExitedWithCode(NoThreadLeft), "")
            << commands.size() << " commands";
    }
}

} // namespace
