/*
 * Encodes three 320×320 frames with recorder::EncodeGif, checks that encoding the same frames
 * twice gives the same bytes, and has the ffmpeg command-line tool decode the result. Each decoded
 * frame must match the source surface exactly. DecodeWithFfmpeg turns the GIF into raw rgb24
 * frames of Size·Size·3 bytes, and Rgb flattens a Surface into that same layout so the two compare
 * as plain byte vectors. The test is skipped when ffmpeg cannot be run.
 */
#include "tools/GifWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace toolkit;

namespace {

constexpr int Size = 320;

// What an independent decoder makes of the animation: every frame as RGB.
std::vector<std::vector<std::uint8_t>> DecodeWithFfmpeg(const std::vector<std::uint8_t>& gif)
{
    // The folder name carries the test program's random seed, so runs with different seeds write
    // to different folders.
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("whiteout-gif-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / "in.gif";
    const std::filesystem::path output = folder / "out.rgb";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before ffmpeg reads it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
    // Passthrough keeps one output frame per GIF frame whatever the delays, so the count can be
    // compared with frames.size().
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + input.string()
        + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + output.string() + "'";
    std::vector<std::vector<std::uint8_t>> frames;
    // When ffmpeg fails, no frames are returned, and the size assertion in the test reports it.
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(output, std::ios::binary);
        std::vector<std::uint8_t> frame(std::size_t(Size) * Size * 3);
        // A short read at the end stops the loop, so a trailing partial frame is dropped.
        while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size())))
            frames.push_back(frame);
    }
    std::filesystem::remove_all(folder);
    return frames;
}

std::vector<std::uint8_t> Rgb(const Surface& surface)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < surface.Width() * surface.Height(); ++i) {
        const Surface::Pixel pixel = surface.Bits()[i];
        bytes.insert(bytes.end(), { std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel) });
    }
    return bytes;
}

// Frames of fewer colours than the palette holds come back exactly. Noise of
// 200 colours fills the compression table many times over; the second frame
// changes a block and the third nothing, so both carry transparent pixels.
TEST(GifWriterTest, FramesOfFewColoursSurviveAnotherDecoderExactly)
{
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    std::vector<Surface::Pixel> colours;
    // Red takes 8 steps of 32, green 5 steps of 40 and blue 5 steps of 48, so the 200 indices give
    // 200 distinct colours. Index 0 is opaque black.
    for (int i = 0; i < 200; ++i)
        colours.push_back(0xFF000000u | Surface::Pixel(i % 8 * 32) << 16 | Surface::Pixel(i / 8 % 5 * 40) << 8
            | Surface::Pixel(i / 40 * 48));
    Surface noise(Size, Size);
    std::uint32_t state = 1;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // A fixed linear congruential sequence modulo 2^32, seeded with 1, so every run draws
            // the same noise.
            state = state * 134775813u + 1;
            // When the top byte is zero, about once in 256 draws, colour 0 is used; otherwise
            // (state >> 16) % 200 picks the colour.
            noise.SetPixel(x, y, colours[state >> 24 & 0xFF ? (state >> 16) % 200 : 0]);
        }
    Surface changed = noise;
    changed.FillRect({ 100, 120, 180, 150 }, 0xFFFFFFFF);
    const std::vector<recorder::GifFrame> frames { { noise, 6 }, { changed, 15 }, { changed, 6 } };

    const std::vector<std::uint8_t> gif = recorder::EncodeGif(frames);
    // Encoding must be deterministic: the same frames give the same bytes.
    EXPECT_EQ(recorder::EncodeGif(frames), gif);
    const std::vector<std::vector<std::uint8_t>> decoded = DecodeWithFfmpeg(gif);
    // This is an ASSERT so that the loop below never indexes past the decoded frames.
    ASSERT_EQ(decoded.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(decoded[i] == Rgb(frames[i].Image)) << "frame " << i;
}

}
