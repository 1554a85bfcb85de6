// The tune straight to a PulseAudio (or PipeWire) server: the server's own
// requests for samples are answered by rendering them in place. Through
// FluidSynth's ALSA driver and ALSA's pulse plugin the same samples passed a
// thread and a copy more on every period.
#include "media/pulse/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace media {

namespace {

constexpr int Channels = 2;
constexpr std::size_t FrameBytes = Channels * sizeof(float);
// What the server holds of ours, 93 ms at 44.1 kHz, asked for in two halves:
// the delay and the wake-ups of the ALSA path.
constexpr std::uint32_t BufferedFrames = 4096;
constexpr std::uint32_t RequestFrames = 2048;
// A server that accepts the connection but never answers must not hold the
// sequencer's thread, and with it the program's end.
constexpr pa_usec_t ConnectTimeoutUs = 2 * PA_USEC_PER_SEC;
// The server asks for samples every 46 ms while it plays; two seconds without
// a request is a server that stopped. A sink that was idle may first finish a
// long block of its own, up to two seconds on PulseAudio's, before it asks
// again after the first request.
constexpr std::chrono::milliseconds StallLimit { 2000 };
constexpr std::chrono::milliseconds StartLimit { 5000 };

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class PulseAudioOutput final : public AudioOutput {
public:
    explicit PulseAudioOutput(fluid_synth_t* synth)
        : m_synth(synth)
    {
    }
    ~PulseAudioOutput() override;

    bool Open(double sampleRate);
    bool Lost() const override;
    std::chrono::steady_clock::duration LostFor() const override
    {
        return std::chrono::milliseconds(SteadyMs() - m_lastRequestMs);
    }
    // After a failed open: a server was there but did not answer in time.
    bool ServerMute() const { return m_timedOut; }

private:
    // The loop's thread runs these, with the loop locked.
    static void Signal(pa_context* context, void* output);
    static void SignalStream(pa_stream* stream, void* output);
    static void TimedOut(pa_mainloop_api*, pa_time_event*, const timeval*, void* output);
    static void Render(pa_stream* stream, std::size_t bytes, void* output);

    bool WaitUntilReady();

    fluid_synth_t* m_synth;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_timedOut = false;
    std::atomic<bool> m_broken = false;
    std::atomic<std::int64_t> m_lastRequestMs = 0;
    std::atomic<int> m_requests = 0;
};

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // What the server still holds is cut, not played out: the tune has ended or stopped.
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

bool PulseAudioOutput::Open(double sampleRate)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    pa_threaded_mainloop_set_name(m_loop, "whiteout-audio");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "whiteout");
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, Signal, this);
    // Where no server runs there is no sound from this path; none is started for it.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;

    pa_threaded_mainloop_lock(m_loop);
    bool ready = pa_threaded_mainloop_start(m_loop) == 0 && WaitUntilReady();
    if (ready) {
        const pa_sample_spec format { PA_SAMPLE_FLOAT32NE, std::uint32_t(sampleRate), Channels };
        m_stream = pa_stream_new(m_context, "whiteout", &format, nullptr);
        ready = m_stream != nullptr;
    }
    if (ready) {
        const auto unset = std::uint32_t(-1);
        const pa_buffer_attr buffer { unset, std::uint32_t(BufferedFrames * FrameBytes), unset,
            std::uint32_t(RequestFrames * FrameBytes), unset };
        pa_stream_set_state_callback(m_stream, SignalStream, this);
        pa_stream_set_write_callback(m_stream, Render, this);
        // Asked for in halves, like a sound card's periods; otherwise the server
        // runs its sink on a latency of its own and wakes many times as often.
        ready = pa_stream_connect_playback(m_stream, nullptr, &buffer, PA_STREAM_EARLY_REQUESTS, nullptr, nullptr) == 0
            && WaitUntilReady();
    }
    m_lastRequestMs = SteadyMs();
    pa_threaded_mainloop_unlock(m_loop);
    return ready;
}

bool PulseAudioOutput::Lost() const
{
    const auto limit = m_requests > 1 ? StallLimit : StartLimit;
    return m_broken || SteadyMs() - m_lastRequestMs > limit.count();
}

// Waits, with the loop locked, until the context and the stream, if there is
// one, are ready or have failed.
bool PulseAudioOutput::WaitUntilReady()
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
    timeval deadline {};
    pa_timeval_add(pa_gettimeofday(&deadline), ConnectTimeoutUs);
    pa_time_event* timer = api->time_new(api, &deadline, TimedOut, this);
    bool ready = false;
    for (;;) {
        const pa_context_state_t context = pa_context_get_state(m_context);
        const pa_stream_state_t stream = m_stream ? pa_stream_get_state(m_stream) : PA_STREAM_READY;
        if (!PA_CONTEXT_IS_GOOD(context) || !PA_STREAM_IS_GOOD(stream) || m_timedOut)
            break;
        if (context == PA_CONTEXT_READY && stream == PA_STREAM_READY) {
            ready = true;
            break;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    api->time_free(timer);
    return ready;
}

void PulseAudioOutput::Signal(pa_context* context, void* output)
{
    auto* self = static_cast<PulseAudioOutput*>(output);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        self->m_broken = true;
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

void PulseAudioOutput::SignalStream(pa_stream* stream, void* output)
{
    auto* self = static_cast<PulseAudioOutput*>(output);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->m_broken = true;
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

void PulseAudioOutput::TimedOut(pa_mainloop_api*, pa_time_event*, const timeval*, void* output)
{
    auto* self = static_cast<PulseAudioOutput*>(output);
    self->m_timedOut = true;
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

void PulseAudioOutput::Render(pa_stream* stream, std::size_t bytes, void* output)
{
    auto* self = static_cast<PulseAudioOutput*>(output);
    self->m_lastRequestMs = SteadyMs();
    ++self->m_requests;
    while (bytes >= FrameBytes) {
        // The server's own memory where it offers it: the samples are rendered
        // where it reads them.
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        size -= size % FrameBytes;
        if (size == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        fluid_synth_write_float(self->m_synth, int(size / FrameBytes), data, 0, Channels, data, 1, Channels);
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= size;
    }
}

} // namespace

std::unique_ptr<AudioOutput> OpenPulseAudioOutput(fluid_settings_t* settings, fluid_synth_t* synth, bool* serverMute)
{
    double sampleRate = 44100;
    fluid_settings_getnum(settings, "synth.sample-rate", &sampleRate);
    auto output = std::make_unique<PulseAudioOutput>(synth);
    const bool opened = output->Open(sampleRate);
    if (serverMute)
        *serverMute = !opened && output->ServerMute();
    if (!opened)
        return nullptr;
    return output;
}

} // namespace media
