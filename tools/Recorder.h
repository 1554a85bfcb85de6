// Plays the piece offline: the real TForm1 on the headless backend, its clock
// stepped by hand, one click on the picture, every presented frame handed out
// with its time, and the tune rendered by the same sequencer device from the
// click on. Nothing here changes how the program itself behaves.
#pragma once

#include "toolkit/Surface.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace recorder {

// The piece's timing, as the window declares it.
constexpr std::int64_t TickIntervalMs = 2300;
constexpr int Ticks = 62;
constexpr std::int64_t NoiseIntervalMs = 60;
// How long the recording goes on after the last tick by default.
constexpr std::int64_t DefaultTailMs = 4000;

struct Options {
    // The folder the program is started in: it reads "[]/..." from there.
    std::filesystem::path Folder;
    // Stands in for the time of day the program seeds its random source with.
    std::uint32_t Seed = 0;
    std::int64_t ClickAtMs = 1000;
    // Where the recording ends; at or below 0, a few seconds after the last tick.
    std::int64_t EndMs = 0;
    // Renders the tune; without it no SoundFont is loaded and the sound stays empty.
    bool Sound = true;
};

struct Sound {
    int SampleRate = 44100;
    // Interleaved stereo, from time 0 to the end of the recording.
    std::vector<std::int16_t> Samples;
};

struct Result {
    std::int64_t EndMs = 0;
    Sound Audio;
    // What the program would have shown in error boxes.
    std::vector<std::string> Errors;
};

// Called for every presentation of the window, in order, with the clock's time
// and the whole client area as it now appears. Two may share a time.
using FrameSink = std::function<void(std::int64_t timeMs, const toolkit::Surface& screen)>;

std::int64_t DefaultEndMs(std::int64_t clickAtMs);

// Runs the piece once; throws std::runtime_error when it cannot start.
Result Record(const Options& options, const FrameSink& sink);

// Turns presentations into frames at chosen instants: the frame at an instant
// shows everything presented at or before it.
class FrameSampler {
public:
    using Emit = std::function<void(std::size_t index, const toolkit::Surface& screen)>;

    // Instant i lies at numerators[i] / denominator milliseconds, in order.
    FrameSampler(std::vector<std::int64_t> numerators, std::int64_t denominator, Emit emit);
    void Presented(std::int64_t timeMs, const toolkit::Surface& screen);
    // Emits the instants still due, showing the last presentation.
    void Finish();

private:
    std::vector<std::int64_t> Numerators;
    std::int64_t Denominator;
    Emit Out;
    std::size_t Next = 0;
    toolkit::Surface Last;
};

}
