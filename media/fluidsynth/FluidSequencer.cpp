#include "media/fluidsynth/FluidSequencer.h"

#include "media/MidiFile.h"

#include <algorithm>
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
// The thread shares the worker, so that it can be left to itself when the
// audio system holds it up at the end.
class FluidSequencer::Worker : public std::enable_shared_from_this<Worker> {
public:
    Worker(std::vector<std::uint8_t> tune, const ChannelPrograms& programs, Options options)
        : Tune(std::move(tune))
        , Programs(programs)
        , Choices(std::move(options))
    {
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Start()
    {
        Thread = std::thread([self = shared_from_this()] { self->Run(); });
    }

    // Ends the thread, waiting for it only while it is not inside the audio
    // system, and there no longer than a moment.
    void Quit()
    {
        std::unique_lock lock(Mutex);
        Quitting = true;
        Requests.clear();
        Wake.notify_one();
        const auto deadline = std::chrono::steady_clock::now() + AudioGrace;
        bool finished = true;
        for (;;) {
            Finished.wait(lock, [this] { return Done || InAudio; });
            if (Done)
                break;
            if (!Finished.wait_until(lock, deadline, [this] { return Done || !InAudio; })) {
                finished = false;
                break;
            }
        }
        lock.unlock();
        if (finished)
            Thread.join();
        else
            Thread.detach();
    }

    enum class Request { Play,
        Stop,
        Look };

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
        Post(Request::Look);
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
            if (Playing)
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
            if (loaded) {
                LookAfterOutput();
                NoticeEnd();
                if (request)
                    CarryOut(*request);
            }
            lock.lock();
        }
        lock.unlock();
        Release();
        lock.lock();
        Done = true;
        Finished.notify_all();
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
        fluid_settings_getnum(settings, "synth.sample-rate", &SampleRate);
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
        else if (request == Request::Stop)
            StopPlaying();
    }

    // Calls into the audio system, which may not return for a long time when a
    // sound server hangs; the end waits for them only a moment.
    template <class Call>
    void InsideAudio(Call call)
    {
        SetInAudio(true);
        call();
        SetInAudio(false);
    }

    void SetInAudio(bool inside)
    {
        {
            std::lock_guard lock(Mutex);
            InAudio = inside;
        }
        Finished.notify_all();
    }

    std::unique_ptr<AudioOutput> OpenOutput()
    {
        std::unique_ptr<AudioOutput> output;
        InsideAudio([&] { output = Choices.Output(Settings.get(), Synth.get()); });
        return output;
    }

    void CloseOutput()
    {
        if (Output)
            InsideAudio([&] { Output.reset(); });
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
        Output = OpenOutput();
        // Without an audio device nothing renders, so the player stays where it is
        // and the next play tries again.
        Playing = Output != nullptr;
    }

    void StopPlaying()
    {
        if (!Playing)
            return;
        CloseOutput();
        // Notes still sounding are cut when playback goes on: the player seeks to
        // where it stopped, and a seek silences every channel.
        fluid_player_stop(Player.get());
        Playing = false;
        SilentSince.reset();
    }

    // The tune keeps to the clock while no output pulls it: a sound server
    // that went away and comes back finds it where the glitches are by then.
    void LookAfterOutput()
    {
        if (!Playing)
            return;
        if (Output && Output->Lost()) {
            // The tune fell silent when the output last pulled, not when that was noticed.
            SilentSince = Choices.Now() - Output->LostFor();
            CloseOutput();
            SilentFrames = 0;
            NextAttempt = *SilentSince + RetryInterval;
        }
        if (Output)
            return;
        RenderSilently();
        // Once the tune has ended that way, there is nothing left to play.
        if (fluid_player_get_status(Player.get()) != FLUID_PLAYER_PLAYING || Choices.Now() < NextAttempt)
            return;
        Output = OpenOutput();
        if (Output)
            SilentSince.reset();
        else
            NextAttempt = Choices.Now() + RetryInterval;
    }

    // Renders, and drops, what the speakers would have played since the output was lost.
    void RenderSilently()
    {
        const std::chrono::duration<double> silent = Choices.Now() - *SilentSince;
        const auto due = static_cast<std::int64_t>(silent.count() * SampleRate);
        std::vector<float> scratch(SilentChunk * 2);
        while (SilentFrames < due && fluid_player_get_status(Player.get()) == FLUID_PLAYER_PLAYING) {
            const int frames = static_cast<int>(std::min<std::int64_t>(due - SilentFrames, SilentChunk));
            fluid_synth_write_float(Synth.get(), frames, scratch.data(), 0, 2, scratch.data(), 1, 2);
            SilentFrames += frames;
        }
    }

    void NoticeEnd()
    {
        // FluidSynth reports the end once the last voices and their reverb have died away.
        if (Playing && fluid_player_get_status(Player.get()) == FLUID_PLAYER_DONE) {
            CloseOutput();
            Playing = false;
            Ended = true;
            SilentSince.reset();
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

    static constexpr std::chrono::milliseconds AudioGrace { 300 };
    static constexpr std::chrono::seconds RetryInterval { 1 };
    static constexpr int SilentChunk = 4096;

    // Shared with the caller's thread, under Mutex.
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::condition_variable Finished;
    std::deque<Request> Requests;
    bool Busy = true; // Loading, or carrying out a request.
    bool Quitting = false;
    bool Failed = false;
    bool InAudio = false;
    bool Done = false;

    // The thread's own.
    std::vector<std::uint8_t> Tune;
    ChannelPrograms Programs;
    Options Choices;
    double SampleRate = 44100;
    std::unique_ptr<fluid_settings_t, Deleter<delete_fluid_settings>> Settings;
    std::unique_ptr<fluid_synth_t, Deleter<delete_fluid_synth>> Synth;
    std::unique_ptr<fluid_player_t, Deleter<delete_fluid_player>> Player;
    std::unique_ptr<AudioOutput> Output;
    bool Playing = false; // Also while the output is lost.
    bool Ended = false;
    std::optional<std::chrono::steady_clock::time_point> SilentSince;
    std::int64_t SilentFrames = 0;
    std::chrono::steady_clock::time_point NextAttempt;

    std::thread Thread;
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
        auto worker = std::make_shared<Worker>(std::move(*bytes), check.Programs, std::move(options));
        worker->Start();
        return { CommandError::None, std::unique_ptr<FluidSequencer>(new FluidSequencer(std::move(worker))) };
    } catch (const std::system_error&) {
        return { CommandError::DeviceUnavailable, nullptr }; // No thread to be had.
    }
}

FluidSequencer::FluidSequencer(std::shared_ptr<Worker> worker)
    : Background(std::move(worker))
{
}

FluidSequencer::~FluidSequencer()
{
    Background->Quit();
}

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
