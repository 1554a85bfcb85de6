// Records the piece without a window or a sound card: the real form on the
// headless backend, its clock stepped by hand, clicked once. Writes raw RGB
// frames at a constant rate, the tune as a WAV file, and a short time-lapse GIF.
//
//   record [--folder DIR] [--seed N] [--click-at SECONDS] [--seconds SECONDS]
//          [--fps N] [--video FILE|-] [--audio FILE.wav] [--preview FILE.gif]
#include "tools/GifWriter.h"
#include "tools/Recorder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records a run of the form and writes up to three outputs. The command line is parsed into
// recorder options and output paths, then recorder::Record runs once and hands every presented
// screen to two FrameSampler objects. One sampler writes headerless RGB rows at the chosen frame
// rate; the other collects frames for the GIF at the instants PlanPreview chose. After the run
// both samplers are finished and errors the program would have shown go to stderr. Then the video
// is flushed, the WAV is written from the run's audio and the GIF is encoded and saved, and any
// exception ends the run with a message and exit status 1.
struct Arguments {
    recorder::Options Run;
    int Fps = 50;
    std::string Video;
    std::string Audio;
    std::string Preview;
};

// The time-lapse: a second of shimmer on the picture, every tick, then the shimmer on white.
constexpr int ShimmerFrames = 16;
// Each delay is stored beside its frame in PreviewPlan and passed unchanged to EncodeGif.
constexpr int ShimmerDelay = 6;
constexpr int TickDelay = 15;

// Rejects trailing characters, infinities, NaN, negatives and anything over one day, then rounds
// to the nearest millisecond, so "2.5" gives 2500 and "0.0004" gives 0; std::stod throws on its
// own when there are no digits.
std::int64_t Milliseconds(const std::string& seconds)
{
    std::size_t used = 0;
    const double value = std::stod(seconds, &used);
    if (used != seconds.size() || !std::isfinite(value) || value < 0 || value > 86400)
        throw std::invalid_argument("not a time in seconds: " + seconds);
    return std::llround(value * 1000);
}

// Every option takes exactly one value; without options the run uses the demo folder under the
// source tree and seed 7.
Arguments Parse(int argc, char** argv)
{
    Arguments arguments;
    arguments.Run.Folder = std::filesystem::path(WHITEOUT_SOURCE_DIR) / "demo";
    arguments.Run.Seed = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            throw std::invalid_argument("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--folder") {
            arguments.Run.Folder = value;
        } else if (option == "--seed") {
            std::size_t used = 0;
            // Values above 32 bits are refused rather than truncated by the cast below.
            const unsigned long long seed = std::stoull(value, &used);
            if (used != value.size() || seed > 0xFFFFFFFFull)
                throw std::invalid_argument("not a 32-bit seed: " + value);
            arguments.Run.Seed = std::uint32_t(seed);
        } else if (option == "--click-at") {
            arguments.Run.ClickAtMs = Milliseconds(value);
        } else if (option == "--seconds") {
            arguments.Run.EndMs = Milliseconds(value);
        } else if (option == "--fps") {
            arguments.Fps = std::stoi(value);
            if (arguments.Fps < 1 || arguments.Fps > 1000)
                throw std::invalid_argument("frame rate out of range: " + value);
        } else if (option == "--video") {
            arguments.Video = value;
        } else if (option == "--audio") {
            arguments.Audio = value;
        } else if (option == "--preview") {
            arguments.Preview = value;
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    // The recorder is asked for sound only when an audio file was named.
    arguments.Run.Sound = !arguments.Audio.empty();
    return arguments;
}

// Given "-", it returns stdout with a deleter that does nothing, so stdout stays open when the
// pointer is destroyed; other paths open in binary mode and are closed by fclose.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenOutput(const std::string& path)
{
    if (path == "-")
        return { stdout, [](std::FILE*) { return 0; } };
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return { file, std::fclose };
}

// Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x00FF8000
// becomes the bytes FF 80 00; rows go out top to bottom with no header.
void WriteRgb(std::FILE* file, const toolkit::Surface& screen)
{
    std::vector<std::uint8_t> row(std::size_t(screen.Width()) * 3);
    for (int y = 0; y < screen.Height(); ++y) {
        const toolkit::Surface::Pixel* pixels = screen.ScanLine(y);
        for (int x = 0; x < screen.Width(); ++x) {
            row[3 * x] = std::uint8_t(pixels[x] >> 16);
            row[3 * x + 1] = std::uint8_t(pixels[x] >> 8);
            row[3 * x + 2] = std::uint8_t(pixels[x]);
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            throw std::runtime_error("cannot write a video frame");
    }
}

// Writes a 44-byte header for stereo 16-bit PCM, so a frame is 4 bytes and 48000 Hz gives a byte
// rate of 192000; samples go out in stored order, little-endian.
void WriteWav(const std::string& path, const recorder::Sound& sound)
{
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char(value >> (8 * i)));
    };
    // The data size is in bytes, two per sample, and the RIFF size adds the 36 header bytes that
    // follow it.
    const std::uint32_t data = std::uint32_t(sound.Samples.size() * 2);
    out.write("RIFF", 4);
    put(36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2); // PCM
    put(2, 2);
    put(std::uint32_t(sound.SampleRate), 4);
    put(std::uint32_t(sound.SampleRate) * 4, 4);
    put(4, 2);
    put(16, 2);
    out.write("data", 4);
    put(data, 4);
    for (std::int16_t sample : sound.Samples)
        put(std::uint16_t(sample), 2);
    // The stream state is checked once, after every write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

struct PreviewPlan {
    std::vector<std::int64_t> Instants;
    std::vector<int> Delays;
};

// Plans 16 shimmer frames before the click, one frame after each tick, and 16 shimmer frames after
// the last tick, so there are 32 plus Ticks frames in all; instants before zero are clamped to
// zero, which can repeat the first frame when the click is early.
PreviewPlan PlanPreview(std::int64_t clickAtMs)
{
    PreviewPlan plan;
    const auto add = [&](std::int64_t instant, int delay) {
        plan.Instants.push_back(std::max<std::int64_t>(instant, 0));
        plan.Delays.push_back(delay);
    };
    for (int i = ShimmerFrames; i > 0; --i)
        add(clickAtMs - i * recorder::NoiseIntervalMs, ShimmerDelay);
    for (int tick = 1; tick <= recorder::Ticks; ++tick)
        add(clickAtMs + tick * recorder::TickIntervalMs, TickDelay);
    const std::int64_t end = clickAtMs + recorder::Ticks * recorder::TickIntervalMs;
    for (int i = 1; i <= ShimmerFrames; ++i)
        add(end + i * recorder::NoiseIntervalMs, ShimmerDelay);
    return plan;
}

}

int main(int argc, char** argv)
{
    try {
        const Arguments arguments = Parse(argc, argv);
        // An end of zero or less means the end is derived from the click time.
        const std::int64_t endMs = arguments.Run.EndMs > 0 ? arguments.Run.EndMs : recorder::DefaultEndMs(arguments.Run.ClickAtMs);

        // Starts empty, with the same deleter type that OpenOutput returns, so either result can
        // be stored here.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> video { nullptr, std::fclose };
        std::vector<std::int64_t> videoInstants;
        if (!arguments.Video.empty()) {
            video = OpenOutput(arguments.Video);
            // Frame n is stored as n*1000 and paired with Fps below, so the test stays in
            // integers; with 2000 ms at 50 fps it stops once n*1000 reaches 100000, giving 100
            // frames.
            for (std::int64_t frame = 0; frame * 1000 < endMs * arguments.Fps; ++frame)
                videoInstants.push_back(frame * 1000);
        }
        recorder::FrameSampler videoFrames(videoInstants, arguments.Fps,
            [&](std::size_t, const toolkit::Surface& screen) { WriteRgb(video.get(), screen); });

        const PreviewPlan plan = arguments.Preview.empty() ? PreviewPlan {} : PlanPreview(arguments.Run.ClickAtMs);
        std::vector<recorder::GifFrame> preview;
        // The preview instants are plain milliseconds, so the rate given is 1.
        recorder::FrameSampler previewFrames(plan.Instants, 1, [&](std::size_t index, const toolkit::Surface& screen) {
            preview.push_back({ screen, plan.Delays[index] });
        });

        int presented = 0;
        const recorder::Result result = recorder::Record(arguments.Run, [&](std::int64_t timeMs, const toolkit::Surface& screen) {
            ++presented;
            videoFrames.Presented(timeMs, screen);
            previewFrames.Presented(timeMs, screen);
        });
        // Both samplers are finished after Record returns and before any output is checked.
        videoFrames.Finish();
        previewFrames.Finish();
        for (const std::string& error : result.Errors)
            std::cerr << "record: the program would show: " << error << '\n';

        // Flushing surfaces failures that were still buffered after the fwrite calls, including
        // when the output is stdout.
        if (video && std::fflush(video.get()) != 0)
            throw std::runtime_error("cannot write the video");
        if (!arguments.Audio.empty())
            WriteWav(arguments.Audio, result.Audio);
        if (!arguments.Preview.empty()) {
            // The whole GIF is encoded in memory first and then written in one call.
            const std::vector<std::uint8_t> gif = recorder::EncodeGif(preview);
            std::ofstream out(arguments.Preview, std::ios::binary);
            out.write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
            if (!out)
                throw std::runtime_error("cannot write " + arguments.Preview);
        }
        std::cerr << "record: " << presented << " presentations in " << endMs << " ms, "
                  << videoInstants.size() << " video frames at " << arguments.Fps << " fps\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "record: " << error.what() << '\n';
        return 1;
    }
}
