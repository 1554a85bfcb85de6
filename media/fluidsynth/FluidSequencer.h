// The sequencer device on FluidSynth: plays one Standard MIDI File with Debian's
// General MIDI SoundFont. One thread of its own holds every FluidSynth object, so
// commands return at once and never wait for the SoundFont or the audio device.
#pragma once

#include "media/CommandString.h"

#include <fluidsynth.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace media {

// Pulls samples from a synthesizer for as long as it exists.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The way to the speakers broke (the sound server went away or stopped
    // asking for samples); the synthesizer is no longer pulled.
    virtual bool Lost() const { return false; }
    // Once lost, how long ago the synthesizer was last pulled.
    virtual std::chrono::steady_clock::duration LostFor() const { return {}; }
};

// Makes the output for a synthesizer; nullptr when there is no audio device.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(fluid_settings_t*, fluid_synth_t*)>;

// FluidSynth's own audio driver, the one it chooses for this machine.
std::unique_ptr<AudioOutput> OpenAudioDriver(fluid_settings_t* settings, fluid_synth_t* synth);

// Each platform with FluidSynth defines these three in a file named for it
// (PosixFluidSynth.cpp).
// The platform's way to its speakers.
std::unique_ptr<AudioOutput> OpenDefaultAudioOutput(fluid_settings_t* settings, fluid_synth_t* synth);
// The system's default General MIDI SoundFont, or an empty path when none is installed.
std::filesystem::path DefaultSoundFont();
// Keeps the libraries FluidSynth brings from logging; FluidSynth's own log is silenced apart.
void SilenceFluidSynthDependencies();

class FluidSequencer final : public SequencerDevice {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Options {
        std::filesystem::path SoundFont;
        AudioOutputFactory Output;
        // Wall-clock time, which the tune keeps to while no output pulls it.
        Clock Now = std::chrono::steady_clock::now;
    };
    static Options DefaultOptions();

    // Reads and checks the file and starts loading the SoundFont in the background.
    // Fails when the file is missing or no playable MIDI file, or there is no SoundFont.
    static OpenedDevice Open(const std::filesystem::path& file, Options options);

    // Stops, releases the audio output and every FluidSynth object, and joins
    // the thread. A thread held up by the audio system is not waited for
    // beyond a moment: it is left to finish, or to end with the process.
    ~FluidSequencer() override;

    // Plays from the current position; while playing, and once the tune has ended,
    // nothing changes. The audio output exists only while the tune plays. When
    // the output is lost, the tune goes on silently in step with the clock, and
    // a new output is looked for every second; it takes up where the tune is.
    CommandError Play() override;
    // Halts at the current position, so that a later play goes on from there.
    CommandError Stop() override;

    // Waits until the SoundFont is loaded, every command sent so far is carried
    // out and the thread has looked at the output and the clock once more.
    void Synchronize();

private:
    class Worker;
    explicit FluidSequencer(std::shared_ptr<Worker> worker);

    std::shared_ptr<Worker> Background;
};

// Opens a file with the default SoundFont and audio driver.
OpenedDevice OpenFluidSequencer(const std::filesystem::path& file);

} // namespace media
