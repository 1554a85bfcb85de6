#include "media/fluidsynth/FluidSequencer.h"

#include "media/MidiFile.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace media {

namespace {

// How often the thread looks whether the tune has ended while it plays.
constexpr std::chrono::milliseconds EndPollInterval { 50 };

void IgnoreFluidLog(int, const char*, void*) { }

// The program prints nothing, but FluidSynth logs to stderr, and so may the
// libraries it brings.
void SilenceLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, IgnoreFluidLog, nullptr);
        SilenceFluidSynthDependencies();
    });
}

template <auto Delete>
struct Deleter {
    template <class T>
    void operator()(T* object) const
    {
        Delete(object);
    }
};

class DriverOutput final : public AudioOutput {
public:
    explicit DriverOutput(fluid_audio_driver_t* driver)
        : Driver(driver)
    {
    }
    ~DriverOutput() override { delete_fluid_audio_driver(Driver); }

private:
    fluid_audio_driver_t* Driver;
};

} // namespace

std::unique_ptr<AudioOutput> OpenAudioDriver(fluid_settings_t* settings, fluid_synth_t* synth)
{
    fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, synth);
    if (driver == nullptr)
        return nullptr;
    return std::make_unique<DriverOutput>(driver);
}

// Owns the thread that holds every FluidSynth object. The caller's thread only
// queues requests; the thread loads the SoundFont first, then carries them out.
class FluidSequencer::Worker {
public:
    Worker(std::vector<std::uint8_t> tune, const ChannelPrograms& programs, Options options)
        : Tune(std::move(tune))
        , Programs(programs)
        , Choices(std::move(options))
        , Thread([this] { Run(); })
    {
    }

    ~Worker()
    {
        {
            std::lock_guard lock(Mutex);
            Quitting = true;
            Requests.clear();
        }
        Wake.notify_one();
        Thread.join();
    }

    enum class Request { Play,
        Stop };

    CommandError Post(Request request)
    {
        {
            std::lock_guard lock(Mutex);
            if (Failed)
                return CommandError::DeviceUnavailable;
            Requests.push_back(request);
        }
        Wake.notify_one();
        return CommandError::None;
    }

    void Synchronize()
    {
        std::unique_lock lock(Mutex);
        Idle.wait(lock, [this] { return !Busy && Requests.empty(); });
    }

private:
    void Run()
    {
        const bool loaded = Load();
        std::unique_lock lock(Mutex);
        Failed = !loaded;
        for (;;) {
            if (Requests.empty()) {
                Busy = false;
                Idle.notify_all();
            }
            const auto woken = [this] { return Quitting || !Requests.empty(); };
            if (Output)
                Wake.wait_for(lock, EndPollInterval, woken);
            else
                Wake.wait(lock, woken);
            if (Quitting)
                break;
            std::optional<Request> request;
            if (!Requests.empty()) {
                request = Requests.front();
                Requests.pop_front();
                Busy = true;
            }
            lock.unlock();
            NoticeEnd();
            if (request && loaded)
                CarryOut(*request);
            lock.lock();
        }
        lock.unlock();
        Release();
    }

    bool Load()
    {
        Settings.reset(new_fluid_settings());
        if (!Settings)
            return false;
        fluid_settings_t* settings = Settings.get();
        // Samples are read when an instrument is chosen, not all at once: the
        // default SoundFont may be FluidR3, 148 MB of which a tune needs a few.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        // Resetting would choose the piano on every channel and load its samples.
        fluid_settings_setint(settings, "player.reset-synth", 0);
        fluid_settings_setstr(settings, "player.timing-source", "sample");
        // A buffer of 4096 frames: the tune starts 93 ms after the play instead
        // of 23, and playing costs a fifth of the CPU that FluidSynth's 64-frame
        // periods did. Two periods of 2048 rather than four of 1024 halve the
        // wake-ups of the audio threads for the same delay.
        fluid_settings_setint(settings, "audio.period-size", 2048);
        fluid_settings_setint(settings, "audio.periods", 2);
        // The demo tune sounds fewer than 40 voices at once; FluidSynth's 256 cost 2 MB more.
        fluid_settings_setint(settings, "synth.polyphony", 64);
        Synth.reset(new_fluid_synth(settings));
        if (!Synth || fluid_synth_sfload(Synth.get(), Choices.SoundFont.c_str(), 0) == FLUID_FAILED)
            return false;
        // Choosing the instruments now reads their samples here rather than in the
        // audio thread when the tune starts.
        for (int channel = 0; channel < MidiChannels; ++channel) {
            if (Programs[channel] != NoNotes)
                fluid_synth_program_change(Synth.get(), channel, Programs[channel]);
        }
        Player.reset(new_fluid_player(Synth.get()));
        if (!Player || fluid_player_add_mem(Player.get(), Tune.data(), Tune.size()) != FLUID_OK)
            return false;
        Tune = {};
        return true;
    }

    void CarryOut(Request request)
    {
        if (request == Request::Play)
            StartPlaying();
        else
            StopPlaying();
    }

    // While an output renders, FluidSynth's audio thread drives the player, so
    // this thread only reads its status then: it starts the player before the
    // output exists and stops it after the output is gone.
    void StartPlaying()
    {
        // At the end the position stays at the end; FluidSynth would start again from 0.
        if (Playing || Ended)
            return;
        fluid_player_play(Player.get());
        Output = Choices.Output(Settings.get(), Synth.get());
        // Without an audio device nothing renders, so the player stays where it is
        // and the next play tries again.
        Playing = Output != nullptr;
    }

    void StopPlaying()
    {
        if (!Playing)
            return;
        Output.reset();
        // Notes still sounding are cut when playback goes on: the player seeks to
        // where it stopped, and a seek silences every channel.
        fluid_player_stop(Player.get());
        Playing = false;
    }

    void NoticeEnd()
    {
        // FluidSynth reports the end once the last voices and their reverb have died away.
        if (Playing && fluid_player_get_status(Player.get()) == FLUID_PLAYER_DONE) {
            Output.reset();
            Playing = false;
            Ended = true;
        }
    }

    // The player stopped and the output gone, FluidSynth wants the player, synth
    // and settings deleted in that order.
    void Release()
    {
        StopPlaying();
        Player.reset();
        Synth.reset();
        Settings.reset();
    }

    // Shared with the caller's thread, under Mutex.
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::deque<Request> Requests;
    bool Busy = true; // Loading, or carrying out a request.
    bool Quitting = false;
    bool Failed = false;

    // The thread's own.
    std::vector<std::uint8_t> Tune;
    ChannelPrograms Programs;
    Options Choices;
    std::unique_ptr<fluid_settings_t, Deleter<delete_fluid_settings>> Settings;
    std::unique_ptr<fluid_synth_t, Deleter<delete_fluid_synth>> Synth;
    std::unique_ptr<fluid_player_t, Deleter<delete_fluid_player>> Player;
    std::unique_ptr<AudioOutput> Output;
    bool Playing = false;
    bool Ended = false;

    std::thread Thread; // Last, so that it starts when everything else exists.
};

FluidSequencer::Options FluidSequencer::DefaultOptions()
{
    return { DefaultSoundFont(), OpenDefaultAudioOutput };
}

OpenedDevice FluidSequencer::Open(const std::filesystem::path& file, Options options)
{
    SilenceLibraries();
    std::optional<toolkit::Bytes> bytes = ReadTuneFile(file);
    if (!bytes)
        return { CommandError::ElementNotFound, nullptr };
    const MidiFileCheck check = CheckMidiFile(*bytes);
    if (check.Fault != MidiFault::None)
        return { CommandError::InvalidElement, nullptr };
    std::error_code error;
    if (options.SoundFont.empty() || !std::filesystem::is_regular_file(options.SoundFont, error))
        return { CommandError::DeviceUnavailable, nullptr };
    try {
        auto worker = std::make_unique<Worker>(std::move(*bytes), check.Programs, std::move(options));
        return { CommandError::None, std::unique_ptr<FluidSequencer>(new FluidSequencer(std::move(worker))) };
    } catch (const std::system_error&) {
        return { CommandError::DeviceUnavailable, nullptr }; // No thread to be had.
    }
}

FluidSequencer::FluidSequencer(std::unique_ptr<Worker> worker)
    : Background(std::move(worker))
{
}

FluidSequencer::~FluidSequencer() = default;

CommandError FluidSequencer::Play()
{
    return Background->Post(Worker::Request::Play);
}

CommandError FluidSequencer::Stop()
{
    return Background->Post(Worker::Request::Stop);
}

void FluidSequencer::Synchronize()
{
    Background->Synchronize();
}

OpenedDevice OpenFluidSequencer(const std::filesystem::path& file)
{
    return FluidSequencer::Open(file, FluidSequencer::DefaultOptions());
}

} // namespace media
