// What FluidSynth needs from a POSIX system: Debian's SoundFont, the sound
// server, and quiet libraries found among those already loaded.
#include "media/fluidsynth/FluidSequencer.h"
#include "media/pulse/PulseAudioOutput.h"

#include <dlfcn.h>

#include <array>
#include <system_error>

namespace media {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) { }
void IgnoreGlibLog(const char*, int, const char*, void*) { }

} // namespace

// ALSA logs, for instance when there is no sound card, and so does GLib on
// behalf of libinstpatch, for instance when the SoundFont is damaged. Those two
// are looked up rather than linked: they are FluidSynth's dependencies, not ours.
void SilenceFluidSynthDependencies()
{
    using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* symbol = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
        reinterpret_cast<int (*)(AlsaErrorHandler)>(symbol)(IgnoreAlsaError);
    using GlibLogHandler = void (*)(const char*, int, const char*, void*);
    if (void* symbol = dlsym(RTLD_DEFAULT, "g_log_set_default_handler"))
        reinterpret_cast<GlibLogHandler (*)(GlibLogHandler, void*)>(symbol)(IgnoreGlibLog, nullptr);
}

std::unique_ptr<AudioOutput> OpenDefaultAudioOutput(fluid_settings_t* settings, fluid_synth_t* synth)
{
    // Without a sound server, FluidSynth's driver still reaches a bare ALSA
    // device. A server that is there but does not answer stays silent: ALSA's
    // default device on Debian leads back to it, through a plugin that waits
    // half a minute on it.
    bool serverMute = false;
    if (std::unique_ptr<AudioOutput> output = OpenPulseAudioOutput(settings, synth, &serverMute))
        return output;
    if (serverMute)
        return nullptr;
    return OpenAudioDriver(settings, synth);
}

std::filesystem::path DefaultSoundFont()
{
    // Debian's alternatives for the default General MIDI SoundFont, in its order of preference.
    const std::array<std::filesystem::path, 2> candidates {
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/default-GM.sf2",
    };
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

} // namespace media
