/*
 * Records one run of the form offline. A recording backend wraps each headless window so every
 * Present hands its screen to the sink, stamped with the backend's clock. An interpreter routes
 * command strings to a FluidSequencer whose audio output is captured rather than played. Record
 * sets the working folder and command handler, and Restore undoes both on any exit. The backend's
 * script advances the clock to the click, clicks, renders the tune from the click to the end, then
 * advances to the end. FrameSampler turns the timed presentations into frames at fixed instants.
 */
#include "tools/Recorder.h"

#include "Unit1.h"
#include "media/CommandString.h"
#include "media/fluidsynth/FluidSequencer.h"
#include "toolkit/headless/HeadlessBackend.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace recorder {

namespace {

constexpr int ClickX = 160;
constexpr int ClickY = 160;
// Samples per fluid_synth_write_float call, and the size of Render's stack buffers.
constexpr int RenderBlock = 1024;

// The window hands every presentation to the sink, stamped with the backend's clock.
class RecordingWindow final : public toolkit::HeadlessWindow {
public:
    RecordingWindow(const toolkit::WindowOptions& options, toolkit::WindowEvents& events,
        const toolkit::HeadlessBackend& clock, const FrameSink& sink)
        : HeadlessWindow(options, events)
        , Clock(clock)
        , Sink(sink)
    {
    }

    void Present(const toolkit::Surface& client, std::span<const toolkit::Rect> rects) override
    {
        HeadlessWindow::Present(client, rects);
        // The base class handles the presentation first, so the sink receives Screen after it.
        Sink(Clock.Now, Screen);
    }

private:
    const toolkit::HeadlessBackend& Clock;
    const FrameSink& Sink;
};

class RecordingBackend final : public toolkit::HeadlessBackend {
public:
    explicit RecordingBackend(const FrameSink& sink)
        : Sink(sink)
    {
    }

    std::unique_ptr<toolkit::NativeWindow> CreateNativeWindow(const toolkit::WindowOptions& options,
        toolkit::WindowEvents& events) override
    {
        auto window = std::make_unique<RecordingWindow>(options, events, *this, Sink);
        // Non-owning pointer used by the script to click; it stays null if no window was made, and
        // the click is then skipped.
        Window = window.get();
        return window;
    }

    RecordingWindow* Window = nullptr;

private:
    const FrameSink& Sink;
};

// The sequencer's audio output, rendered on the recorder's thread as fast as it
// goes. The device releases it from its own thread when the tune has ended.
class OfflineOutput {
public:
    media::AudioOutputFactory Factory()
    {
        // The lambda copies the shared_ptr, so every Output shares State with this object and
        // State lives as long as any Output does.
        return [state = Shared](fluid_settings_t* settings, fluid_synth_t* synth) -> std::unique_ptr<media::AudioOutput> {
            return std::make_unique<Output>(state, settings, synth);
        };
    }

    int SampleRate() const
    {
        std::lock_guard lock(Shared->Mutex);
        return static_cast<int>(Shared->SampleRate);
    }

    // Renders into interleaved stereo until the buffer is full or the tune has ended.
    void Render(std::int16_t* samples, std::size_t frames)
    {
        float left[RenderBlock];
        float right[RenderBlock];
        // A call for 2500 frames renders blocks of 1024, 1024 and 452. The lock is held per block
        // so the device's thread can clear Synth in between; frames left unrendered keep their
        // prior values.
        for (std::size_t done = 0; done < frames;) {
            const int block = static_cast<int>(std::min<std::size_t>(RenderBlock, frames - done));
            {
                std::lock_guard lock(Shared->Mutex);
                if (Shared->Synth == nullptr)
                    return;
                fluid_synth_write_float(Shared->Synth, block, left, 0, 1, right, 0, 1);
            }
            for (int i = 0; i < block; ++i) {
                samples[2 * (done + i)] = ToSample(left[i]);
                samples[2 * (done + i) + 1] = ToSample(right[i]);
            }
            done += block;
        }
    }

private:
    static std::int16_t ToSample(float value)
    {
        // Clamping first keeps the product inside int16: -1 maps to -32767, never -32768.
        return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }

    struct State {
        mutable std::mutex Mutex;
        fluid_synth_t* Synth = nullptr;
        double SampleRate = 44100;
    };

    class Output final : public media::AudioOutput {
    public:
        Output(std::shared_ptr<State> state, fluid_settings_t* settings, fluid_synth_t* synth)
            : Shared(std::move(state))
        {
            std::lock_guard lock(Shared->Mutex);
            fluid_settings_getnum(settings, "synth.sample-rate", &Shared->SampleRate);
            Shared->Synth = synth;
        }
        ~Output() override
        {
            std::lock_guard lock(Shared->Mutex);
            // Cleared under the mutex, so Render stops at its next block instead of writing from a
            // synth the device has released.
            Shared->Synth = nullptr;
        }

    private:
        std::shared_ptr<State> Shared;
    };

    std::shared_ptr<State> Shared = std::make_shared<State>();
};

// Puts things back however the recording ends.
class Restore {
public:
    explicit Restore(const std::filesystem::path& folder)
        : Directory(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~Restore()
    {
        media::SetCommandStringHandler(Handler);
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::current_path(Directory, ignored);
    }
    media::CommandStringHandler Handler;

private:
    std::filesystem::path Directory;
};

std::int64_t FramesAt(std::int64_t ms, int sampleRate)
{
    // Integer division truncates: 1500 ms at 44100 gives 66150 frames.
    return ms * sampleRate / 1000;
}

}

std::int64_t DefaultEndMs(std::int64_t clickAtMs)
{
    // With the default click at 1000 ms: 1000 + 62 × 2300 + 4000 = 147600 ms.
    return clickAtMs + Ticks * TickIntervalMs + DefaultTailMs;
}

Result Record(const Options& options, const FrameSink& sink)
{
    if (options.ClickAtMs < 0)
        throw std::runtime_error("the click cannot come before the start");
    Result result;
    result.EndMs = options.EndMs > 0 ? options.EndMs : DefaultEndMs(options.ClickAtMs);

    OfflineOutput output;
    media::FluidSequencer* sequencer = nullptr;
    // With Sound off every open fails as DeviceUnavailable, so sequencer stays null and no audio
    // is rendered.
    media::CommandInterpreter interpreter([&](const std::filesystem::path& element) {
        if (!options.Sound)
            return media::OpenedDevice { media::CommandError::DeviceUnavailable, nullptr };
        media::OpenedDevice opened = media::FluidSequencer::Open(element, { media::DefaultSoundFont(), output.Factory() });
        if (opened.Device)
            sequencer = static_cast<media::FluidSequencer*>(opened.Device.get());
        return opened;
    });

    // Constructed after the interpreter and output, so its destructor runs first and takes back
    // the handler that refers to them.
    Restore restore(options.Folder);
    restore.Handler = media::SetCommandStringHandler(
        [&](const std::string& command) { return static_cast<int>(interpreter.Execute(command)); });

    auto owned = std::make_unique<RecordingBackend>(sink);
    RecordingBackend& backend = *owned;
    backend.TimeOfDayMs = options.Seed;
    backend.Script = [&] {
        // A click at or past the end is skipped; the clock still advances to EndMs in total over
        // the two Advance calls.
        const std::int64_t clickAt = std::min(options.ClickAtMs, result.EndMs);
        backend.Advance(clickAt);
        if (clickAt < result.EndMs && backend.Window) {
            backend.Window->Click(ClickX, ClickY);
            if (sequencer) {
                sequencer->Synchronize();
                // Read only after Synchronize; without a sequencer the Sound default of 44100
                // stays.
                result.Audio.SampleRate = output.SampleRate();
            }
        }
        const std::int64_t frames = FramesAt(result.EndMs, result.Audio.SampleRate);
        // The whole recording starts zeroed, so everything before the click is silence.
        result.Audio.Samples.assign(static_cast<std::size_t>(2 * frames), 0);
        const std::int64_t from = FramesAt(clickAt, result.Audio.SampleRate);
        if (sequencer && from < frames)
            output.Render(result.Audio.Samples.data() + 2 * from, static_cast<std::size_t>(frames - from));
        backend.Advance(result.EndMs - clickAt);
        for (const auto& box : backend.ErrorBoxes)
            result.Errors.push_back(box.Message);
    };
    toolkit::Application->Initialize(std::move(owned));
    toolkit::Application->CreateForm(Form1);
    if (Form1 == nullptr) {
        // The first error box, if any, gives the reason the form failed.
        const std::string message = backend.ErrorBoxes.empty() ? "the window could not be made" : backend.ErrorBoxes[0].Message;
        toolkit::Application->Shutdown();
        throw std::runtime_error(message);
    }
    try {
        toolkit::Application->Run();
    } catch (...) {
        // A sink that fails ends the run early; the form still closes its tune.
        toolkit::Application->Shutdown();
        throw;
    }
    return result;
}

FrameSampler::FrameSampler(std::vector<std::int64_t> numerators, std::int64_t denominator, Emit emit)
    : Numerators(std::move(numerators))
    , Denominator(denominator)
    , Out(std::move(emit))
{
}

void FrameSampler::Presented(std::int64_t timeMs, const toolkit::Surface& screen)
{
    // A zero width marks "nothing presented yet": instants before the first presentation get a
    // blank surface of the screen's size.
    if (Last.Width() == 0)
        Last = toolkit::Surface(screen.Width(), screen.Height());
    // Instant i is due when numerators[i] / denominator < timeMs. With denominator 3 and a
    // presentation at 33 ms, numerator 0 (0 < 99) is emitted with the previous screen, while 99
    // waits and later shows this one.
    while (Next < Numerators.size() && Numerators[Next] < timeMs * Denominator)
        Out(Next++, Last);
    Last = screen;
}

void FrameSampler::Finish()
{
    // Every instant not yet due shows the final presentation.
    while (Next < Numerators.size())
        Out(Next++, Last);
}

}
