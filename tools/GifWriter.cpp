/*
 * Encodes equal-sized frames as a looping GIF89a animation. One 256-entry global palette is chosen
 * from all frames. A caching quantiser maps each pixel to its nearest entry. Every frame after the
 * first is cropped to the box of changed indices, with unchanged pixels set to the reserved
 * transparent index. Each frame's indices are LZW-compressed through a CodeStream with one
 * CodeTable shared by all frames, which Compress resets at its start.
 */
#include "tools/GifWriter.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace recorder {

namespace {

using Pixel = toolkit::Surface::Pixel;
using Bytes = std::vector<std::uint8_t>;

constexpr int PaletteSize = 256;
// The last entry is never a colour: later frames mark unchanged pixels with it.
constexpr std::uint8_t Transparent = PaletteSize - 1;
// With 8-bit indices the clear code is 256, the end code 257 and the first free string code 258;
// 4095 is the largest 12-bit code.
constexpr int MinimumCodeSize = 8;
constexpr int ClearCode = 1 << MinimumCodeSize;
constexpr int EndCode = ClearCode + 1;
constexpr int MaxCode = 4095;

struct Rgb {
    int Red, Green, Blue;
};

Rgb Channels(Pixel pixel)
{
    return { int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF) };
}

// Pale greys in three steps per channel keep the border's shimmer visible, pure
// white keeps the disc exact; the most common colours of the frames fill the rest.
std::vector<Rgb> ChoosePalette(const std::vector<GifFrame>& frames)
{
    std::vector<Rgb> palette;
    // The 27 greys plus white take entries 0 to 27, which leaves 227 entries for frame colours
    // before index 255.
    for (int red : { 216, 231, 246 })
        for (int green : { 216, 231, 246 })
            for (int blue : { 216, 231, 246 })
                palette.push_back({ red, green, blue });
    palette.push_back({ 255, 255, 255 });

    // Counts per colour quantised to 5 bits a channel, with sums for their means.
    struct Bucket {
        std::int64_t Count = 0, Red = 0, Green = 0, Blue = 0;
    };
    std::vector<Bucket> buckets(1 << 15);
    for (const GifFrame& frame : frames) {
        const Pixel* bits = frame.Image.Bits();
        for (int i = 0; i < frame.Image.Width() * frame.Image.Height(); ++i) {
            const Rgb rgb = Channels(bits[i]);
            // Five bits per channel give 32768 buckets; for example (255, 0, 8) falls in bucket 31
            // << 10 | 0 << 5 | 1 = 31745.
            Bucket& bucket = buckets[(rgb.Red >> 3) << 10 | (rgb.Green >> 3) << 5 | rgb.Blue >> 3];
            ++bucket.Count;
            bucket.Red += rgb.Red;
            bucket.Green += rgb.Green;
            bucket.Blue += rgb.Blue;
        }
    }
    std::vector<int> order(buckets.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The stable sort keeps equal counts in bucket-index order, so the same frames always give the
    // same palette.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return buckets[a].Count > buckets[b].Count; });
    for (int index : order) {
        const Bucket& bucket = buckets[index];
        // Stopping at 255 entries leaves index 255 to the resize below, which fills it and any
        // other unused slot with black.
        if (palette.size() == Transparent || bucket.Count == 0)
            break;
        // Each entry is its bucket's mean colour: reds of 248 and 255 in one bucket give 503 / 2 =
        // 251.
        palette.push_back({ int(bucket.Red / bucket.Count), int(bucket.Green / bucket.Count),
            int(bucket.Blue / bucket.Count) });
    }
    palette.resize(PaletteSize, { 0, 0, 0 });
    return palette;
}

class Quantiser {
public:
    explicit Quantiser(std::vector<Rgb> palette)
        : Palette(std::move(palette))
    {
    }

    std::uint8_t Index(Pixel pixel)
    {
        // Alpha is dropped, so pixels that differ only in alpha share one cached entry.
        const Pixel colour = pixel & 0xFFFFFF;
        if (Known[colour] != Unknown)
            return std::uint8_t(Known[colour]);
        const Rgb rgb = Channels(colour);
        int best = 0;
        int bestDistance = 1 << 30;
        // The transparent index is never chosen. The strict comparison keeps the lower index on a
        // tie, and the largest distance, 3 × 255² = 195075, stays below the starting value.
        for (int i = 0; i < Transparent; ++i) {
            const int red = rgb.Red - Palette[i].Red;
            const int green = rgb.Green - Palette[i].Green;
            const int blue = rgb.Blue - Palette[i].Blue;
            const int distance = red * red + green * green + blue * blue;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        Known[colour] = std::int16_t(best);
        return std::uint8_t(best);
    }

private:
    std::vector<Rgb> Palette;
    // The nearest entry of every colour met so far, looked up by its 24 bits.
    static constexpr std::int16_t Unknown = -1;
    // One int16 per 24-bit colour: 16,777,216 entries, about 32 MiB, filled as colours are met.
    std::vector<std::int16_t> Known = std::vector<std::int16_t>(1 << 24, Unknown);
};

// Codes of growing width, least significant bit first, in sub-blocks of up to 255 bytes.
class CodeStream {
public:
    explicit CodeStream(Bytes& out)
        : Out(out)
    {
    }
    void Write(int code, int width)
    {
        // Bits is below 8 between calls and widths are at most 12, so at most 19 bits are pending
        // in the 32-bit accumulator.
        Accumulator |= std::uint32_t(code) << Bits;
        Bits += width;
        while (Bits >= 8) {
            Push(std::uint8_t(Accumulator));
            Accumulator >>= 8;
            Bits -= 8;
        }
    }
    void Finish()
    {
        // Writes any partial byte, then a short final sub-block, then the zero-length block that
        // ends the image data.
        if (Bits > 0)
            Push(std::uint8_t(Accumulator));
        if (!Block.empty())
            Flush();
        Out.push_back(0);
    }

private:
    void Push(std::uint8_t byte)
    {
        Block.push_back(byte);
        // A sub-block's length is one byte, so 255 is the most a sub-block can hold.
        if (Block.size() == 255)
            Flush();
    }
    void Flush()
    {
        Out.push_back(std::uint8_t(Block.size()));
        Out.insert(Out.end(), Block.begin(), Block.end());
        Block.clear();
    }

    Bytes& Out;
    Bytes Block;
    std::uint32_t Accumulator = 0;
    int Bits = 0;
};

// The codes of the LZW table, keyed by a code and the index that follows it. A
// clear starts a new generation instead of wiping the 1M entries.
class CodeTable {
public:
    int Find(int prefix, std::uint8_t next) const
    {
        // A slot counts only if it was written in the current generation; Generation starts at 1,
        // so untouched slots, which hold generation 0, always miss.
        const Entry& entry = Entries[std::size_t(prefix) << 8 | next];
        return entry.Generation == Generation ? entry.Code : -1;
    }
    void Add(int prefix, std::uint8_t next, int code) { Entries[std::size_t(prefix) << 8 | next] = { Generation, code }; }
    void Clear() { ++Generation; }

private:
    struct Entry {
        std::uint32_t Generation = 0;
        int Code = 0;
    };
    std::vector<Entry> Entries = std::vector<Entry>(std::size_t(MaxCode + 1) << 8);
    std::uint32_t Generation = 1;
};

// GIF's variant of LZW: the table starts again with a clear code when it is full.
void Compress(const Bytes& indices, CodeTable& table, Bytes& out)
{
    // The table is shared between frames, so each frame starts a new generation before the
    // code-size byte and the opening clear code.
    table.Clear();
    out.push_back(MinimumCodeSize);
    CodeStream stream(out);
    int width = MinimumCodeSize + 1;
    int last = EndCode;
    stream.Write(ClearCode, width);
    // The first index seeds the prefix. Each later index either extends a known string or emits
    // the prefix code and adds prefix plus index as the next code.
    int prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        if (const int found = table.Find(prefix, indices[i]); found >= 0) {
            prefix = found;
            continue;
        }
        stream.Write(prefix, width);
        table.Add(prefix, indices[i], ++last);
        // Adding code 512 at width 9 moves the width to 10; the width stops at 12.
        if (last >= (1 << width) && width < 12)
            ++width;
        // At 4095 the table is full: a clear code, written at the current width, restarts codes at
        // 258 and the width at 9.
        if (last == MaxCode) {
            stream.Write(ClearCode, width);
            table.Clear();
            width = MinimumCodeSize + 1;
            last = EndCode;
        }
        prefix = indices[i];
    }
    stream.Write(prefix, width);
    stream.Write(EndCode, width);
    stream.Finish();
}

void Put16(Bytes& out, int value)
{
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

}

std::vector<std::uint8_t> EncodeGif(const std::vector<GifFrame>& frames)
{
    if (frames.empty())
        throw std::invalid_argument("an animation needs a frame");
    // The first frame fixes the canvas size; a later frame of another size throws.
    const int width = frames[0].Image.Width();
    const int height = frames[0].Image.Height();
    const std::vector<Rgb> palette = ChoosePalette(frames);
    Quantiser quantiser(palette);
    CodeTable table;

    Bytes out { 'G', 'I', 'F', '8', '9', 'a' };
    Put16(out, width);
    Put16(out, height);
    // 0xF7 sets the global-table flag, an 8-bit colour resolution and a size field of 7, meaning
    // 2^(7+1) entries; the background index and aspect ratio are 0.
    out.insert(out.end(), { 0xF7, 0, 0 }); // A global table of 256 colours.
    for (const Rgb& rgb : palette)
        out.insert(out.end(), { std::uint8_t(rgb.Red), std::uint8_t(rgb.Green), std::uint8_t(rgb.Blue) });
    // An application extension whose sub-block 1, 0, 0 sets a loop count of 0, which viewers treat
    // as endless, followed by the block terminator.
    const std::array<std::uint8_t, 19> loop { 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
        3, 1, 0, 0, 0 };
    out.insert(out.end(), loop.begin(), loop.end());

    // Holds the previous frame's full index image rather than its cropped box, so each delta is
    // compared with the whole prior frame.
    Bytes previous;
    for (const GifFrame& frame : frames) {
        if (frame.Image.Width() != width || frame.Image.Height() != height)
            throw std::invalid_argument("the frames of an animation differ in size");
        Bytes indices(std::size_t(width) * std::size_t(height));
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = quantiser.Index(frame.Image.Bits()[i]);

        // Later frames cover only the box of changed pixels, the rest of it transparent.
        int left = 0, top = 0, right = width, bottom = height;
        Bytes pixels = indices;
        const bool delta = !previous.empty();
        if (delta) {
            left = width, top = height, right = 0, bottom = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Quantised indices are compared, so a colour change that maps to the same
                    // entry is not redrawn.
                    if (indices[std::size_t(y) * width + x] == previous[std::size_t(y) * width + x])
                        continue;
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
            // When no pixel changed, a 1×1 box at the origin is used; its single pixel comes out
            // transparent, yet the frame and its delay are still written.
            if (right == 0)
                left = 0, top = 0, right = 1, bottom = 1;
            pixels.clear();
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const std::size_t at = std::size_t(y) * width + x;
                    // Inside the box, unchanged pixels become index 255 so the frame below shows
                    // through.
                    pixels.push_back(indices[at] == previous[at] ? Transparent : indices[at]);
                }
        }
        // Graphic control: leave the frame in place; transparency on later frames.
        out.insert(out.end(), { 0x21, 0xF9, 4, std::uint8_t(delta ? 0x05 : 0x04) });
        // The delay, in hundredths of a second, is clamped to the 16-bit field. Index 255 is named
        // as transparent even on the first frame, where the flag is off.
        Put16(out, std::clamp(frame.DelayCentiseconds, 0, 0xFFFF));
        out.insert(out.end(), { Transparent, 0 });
        out.push_back(0x2C);
        Put16(out, left);
        Put16(out, top);
        Put16(out, right - left);
        Put16(out, bottom - top);
        // Packed byte 0: no local colour table and no interlacing.
        out.push_back(0);
        Compress(pixels, table, out);
        previous = std::move(indices);
    }
    out.push_back(0x3B);
    return out;
}

}
