/*
 * Drives recorder::Record, which plays the demo folder headlessly from a seed and a click time and
 * hands each presented screen, with its time in ms, to a callback; the tests then check those
 * frames and the sound. Small helpers classify pixels as white or border noise, cut out the
 * interior and hash whole frames. RecordedRun records one run for its whole suite and feeds it to
 * a FrameSampler, which keeps the frame at each chosen instant in a shared map. Its tests only
 * read Frames() and Run(), and FrameSamplerTest checks the sampler by itself.
 */
#include "tools/Recorder.h"

#include "media/JpegImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

using namespace toolkit;

namespace {

constexpr int Size = 320;
constexpr int Last = Size - 1;
// Click time in ms after start; tick N falls at ClickAt + N * TickIntervalMs.
constexpr std::int64_t ClickAt = 1000;
const std::filesystem::path Demo = std::filesystem::path(WHITEOUT_SOURCE_DIR) / "demo";

// Radius of the disc after ticks 27 to 62.
constexpr std::array<int, 36> DiscRadius { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 52, 81, 112, 145, 180, 217, 256, 297, 340, 385, 432 };

bool IsWhite(const Surface& screen, int x, int y)
{
    return (screen.PixelAt(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

bool IsNoise(Surface::Pixel pixel)
{
    // Noise has each of the three low channels between 208 and 254, so a channel of pure 255 or a
    // darker one is not noise; the top byte is ignored.
    for (int shift : { 0, 8, 16 }) {
        const int channel = int(pixel >> shift & 0xFF);
        if (channel < 208 || channel > 254)
            return false;
    }
    return true;
}

bool EdgesShimmer(const Surface& screen)
{
    // Walks all four edges at once, corners included; a single pixel outside the noise range fails
    // the whole border.
    for (int i = 0; i < Size; ++i) {
        for (Surface::Pixel pixel : { screen.PixelAt(i, 0), screen.PixelAt(i, Last), screen.PixelAt(0, i), screen.PixelAt(Last, i) })
            if (!IsNoise(pixel))
                return false;
    }
    return true;
}

// Inside the border, where only the picture, the dots and the disc are drawn.
std::vector<Surface::Pixel> Inside(const Surface& screen)
{
    std::vector<Surface::Pixel> pixels;
    // Rows 1 to Last - 1, columns 1 to Last - 1, in row order: 318 by 318 = 101124 pixels for a
    // 320 frame.
    for (int y = 1; y < Last; ++y)
        pixels.insert(pixels.end(), screen.ScanLine(y) + 1, screen.ScanLine(y) + Last);
    return pixels;
}

std::uint64_t Digest(const Surface& screen)
{
    // FNV-1a style hash taken over whole pixels rather than bytes: each pixel is xored in, then
    // the hash is multiplied by the prime.
    std::uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < screen.Width() * screen.Height(); ++i) {
        hash ^= screen.Bits()[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

using Presentation = std::pair<std::int64_t, std::uint64_t>;

std::vector<Presentation> Presentations(std::uint32_t seed, std::int64_t endMs)
{
    std::vector<Presentation> seen;
    // Each screen is reduced to its time and digest inside the callback, so the list stays small
    // however long the run is.
    recorder::Record({ Demo, seed, ClickAt, endMs, false },
        [&](std::int64_t time, const Surface& screen) { seen.emplace_back(time, Digest(screen)); });
    return seen;
}

Surface DemoPicture()
{
    std::ifstream file(Demo / "[]" / "sketch5421365.jpg", std::ios::binary);
    media::TJPEGImage picture;
    picture.LoadFromBytes(Bytes(std::istreambuf_iterator<char>(file), {}));
    Surface surface(Size, Size);
    picture.Draw(surface, 0, 0, surface.Bounds());
    return surface;
}

TEST(RecorderTest, TheSameSeedGivesTheSameFramesAndAnotherSeedOthers)
{
    const std::int64_t end = ClickAt + 3 * recorder::TickIntervalMs;
    const std::vector<Presentation> first = Presentations(7, end);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, Presentations(7, end));
    const std::vector<Presentation> other = Presentations(8, end);
    // The seed changes pixels but not timing, so both lists have the same times and line up index
    // by index.
    ASSERT_EQ(other.size(), first.size());
    // Before the first noise pass only the picture shows, whatever the seed.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(other[i].first, first[i].first);
        if (first[i].first >= recorder::NoiseIntervalMs) {
            EXPECT_NE(other[i].second, first[i].second) << "presentation " << i << " at " << first[i].first << " ms";
        }
    }
}

TEST(RecorderTest, TheTuneStartsAtTheClick)
{
    const recorder::Result run = recorder::Record({ Demo, 7, ClickAt, 0, true }, [](std::int64_t, const Surface&) {});
    EXPECT_TRUE(run.Errors.empty());
    const recorder::Sound& sound = run.Audio;
    // Counts sound frames up to ms; each frame holds two samples, as the size check below
    // requires.
    const auto frameAt = [&](std::int64_t ms) { return std::size_t(ms * sound.SampleRate / 1000); };
    // An end of 0 gives a recording that runs up to DefaultEndMs(ClickAt).
    ASSERT_EQ(sound.Samples.size(), 2 * frameAt(recorder::DefaultEndMs(ClickAt)));
    const auto peak = [&](std::int64_t fromMs, std::int64_t toMs) {
        int loudest = 0;
        for (std::size_t i = 2 * frameAt(fromMs); i < 2 * frameAt(toMs); ++i)
            loudest = std::max(loudest, std::abs(int(sound.Samples[i])));
        return loudest;
    };
    // Before the click the samples must be exact zeros, not merely quiet.
    EXPECT_EQ(peak(0, ClickAt), 0);
    EXPECT_GT(peak(ClickAt, ClickAt + 500), 0);
    // Quietest passages of the tune stay well above the rounding of silence.
    for (std::int64_t second = 10; second < 130; second += 10)
        EXPECT_GT(peak(ClickAt + second * 1000, ClickAt + second * 1000 + 2000), 30) << second << " s after the click";
}

// The whole run as the video shows it: the frame at an instant holds everything
// presented up to it, and each tick's changes appear exactly at its time.
class RecordedRun : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Instants in ms: start, the first noise pass, just before the click, each tick and the ms
        // before it, and the default end.
        std::vector<std::int64_t> instants { 0, recorder::NoiseIntervalMs, ClickAt - 1 };
        for (int tick = 1; tick <= recorder::Ticks; ++tick) {
            instants.push_back(TickTime(tick) - 1);
            instants.push_back(TickTime(tick));
        }
        instants.push_back(recorder::DefaultEndMs(ClickAt));
        // With a rate of 1 each instant is a plain ms; the callback files the frame shown there in
        // Frames() under that ms.
        recorder::FrameSampler sampler(instants, 1,
            [&](std::size_t index, const Surface& screen) { Frames()[instants[index]] = screen; });
        Run() = recorder::Record({ Demo, 7, ClickAt, 0, false }, [&](std::int64_t time, const Surface& screen) {
            sampler.Presented(time, screen);
        });
        // Finish hands out the instants after the last presentation; FrameSamplerTest shows this
        // for 100 and 120 ms.
        sampler.Finish();
    }

    static std::int64_t TickTime(int tick) { return ClickAt + tick * recorder::TickIntervalMs; }
    // Function-local statics let the static setup fill them once for every test in the suite.
    static std::map<std::int64_t, Surface>& Frames()
    {
        static std::map<std::int64_t, Surface> frames;
        return frames;
    }
    static recorder::Result& Run()
    {
        static recorder::Result run;
        return run;
    }
};

TEST_F(RecordedRun, TheClientAreaShowsThePictureInAShimmeringBorderUntilTheClick)
{
    EXPECT_TRUE(Run().Errors.empty());
    const std::vector<Surface::Pixel> picture = Inside(DemoPicture());
    // At both times the interior must already equal the decoded picture, so nothing inside the
    // border changes before the click.
    for (std::int64_t time : { recorder::NoiseIntervalMs, ClickAt - 1 }) {
        const Surface& frame = Frames()[time];
        ASSERT_EQ(frame.Width(), Size);
        ASSERT_EQ(frame.Height(), Size);
        EXPECT_TRUE(EdgesShimmer(frame)) << time;
        EXPECT_EQ(Inside(frame), picture) << time;
    }
    // Pixel 1 lies on the top edge; a different value at the two times shows that the border noise
    // was redrawn.
    EXPECT_NE(Frames()[recorder::NoiseIntervalMs].Bits()[1], Frames()[ClickAt - 1].Bits()[1]);
}

TEST_F(RecordedRun, EachTickAddsOneDotThenTheDiscAtItsRadius)
{
    int ticksWithADot = 0;
    for (int tick = 1; tick <= 26; ++tick) {
        const std::vector<Surface::Pixel> before = Inside(Frames()[TickTime(tick) - 1]);
        const std::vector<Surface::Pixel> after = Inside(Frames()[TickTime(tick)]);
        int changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] != after[i]) {
                ++changed;
                EXPECT_EQ(after[i] & 0xFFFFFF, 0xFFFFFFu) << "tick " << tick;
            }
        }
        EXPECT_LE(changed, 1) << "tick " << tick;
        ticksWithADot += changed;
    }
    EXPECT_GE(ticksWithADot, 24); // A dot may land on the border or on an earlier dot.

    // From tick 27 the disc grows around 160,160, with radius DiscRadius[tick - 27].
    for (int tick = 27; tick <= recorder::Ticks; ++tick) {
        const int radius = DiscRadius[tick - 27];
        const int before = tick == 27 ? 0 : DiscRadius[tick - 28];
        const Surface& frame = Frames()[TickTime(tick)];
        // Beyond 160 the probe would leave the frame. At tick 55, radius 145: pixel 304 is white
        // and 305 is not, and before the tick the old radius of 112 leaves pixel 272 unwhite.
        if (radius < Size / 2) {
            EXPECT_TRUE(IsWhite(frame, 160 + radius - 1, 160)) << "tick " << tick;
            EXPECT_FALSE(IsWhite(frame, 160 + radius, 160)) << "tick " << tick;
            EXPECT_FALSE(IsWhite(Frames()[TickTime(tick) - 1], 160 + before, 160)) << "tick " << tick;
        }
    }
    // A radius of 217 leaves the corners, 256 covers everything inside the border.
    EXPECT_FALSE(IsWhite(Frames()[TickTime(57)], 1, 1));
    // Corner 1,1 lies about 225 pixels from the centre (sqrt(159² + 159²)), so 217 misses it and
    // 256 reaches it.
    const std::vector<Surface::Pixel> covered = Inside(Frames()[TickTime(58)]);
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](Surface::Pixel pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }));
}

TEST_F(RecordedRun, TheRecordingEndsWhiteInsideAShimmeringBorder)
{
    const Surface& last = Frames()[recorder::DefaultEndMs(ClickAt)];
    EXPECT_TRUE(EdgesShimmer(last));
    const std::vector<Surface::Pixel> inside = Inside(last);
    EXPECT_TRUE(std::all_of(inside.begin(), inside.end(), [](Surface::Pixel pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }));
}

// The frames of a constant rate: every instant shows the last presentation at or before it.
TEST(FrameSamplerTest, AnInstantShowsEverythingPresentedUpToIt)
{
    // A one-pixel surface whose colour tags the presentation it came from.
    const auto solid = [](Surface::Pixel pixel) { return Surface(1, 1, pixel); };
    std::vector<Surface::Pixel> shown;
    // Instants every 20 ms (numerators in ms × 50, over 50 frames a second).
    recorder::FrameSampler sampler({ 0, 1000, 2000, 3000, 4000, 5000, 6000 }, 50,
        [&](std::size_t index, const Surface& screen) {
            EXPECT_EQ(index, shown.size());
            shown.push_back(screen.PixelAt(0, 0));
        });
    // Instants fall at 0, 20 … 120 ms: 0 and 20 show 1; 40 and 60 show 3, which replaced 2 at 40;
    // 80 shows 4; Finish gives 100 and 120 the last frame, 4.
    sampler.Presented(0, solid(1));
    sampler.Presented(40, solid(2));
    sampler.Presented(40, solid(3)); // Two presentations at one time: the later one shows.
    sampler.Presented(75, solid(4));
    sampler.Finish();
    EXPECT_EQ(shown, (std::vector<Surface::Pixel> { 1, 1, 3, 3, 4, 4, 4 }));
}

}
