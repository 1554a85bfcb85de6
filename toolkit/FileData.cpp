#include "toolkit/FileData.h"

#include <algorithm>
#include <limits>

namespace toolkit {

namespace {

// Reads into buffer[from, to) until the end of the file or of the range;
// returns where it stopped, or nothing on an error.
std::optional<std::size_t> ReadRange(const ReadSome& readSome, std::uint8_t* buffer, std::size_t from, std::size_t to)
{
    while (from < to) {
        const std::optional<std::size_t> count = readSome(buffer + from, to - from);
        if (!count)
            return std::nullopt;
        if (*count == 0)
            break;
        from += *count;
    }
    return from;
}

}

std::optional<Bytes> ReadBoundedContent(std::size_t reportedSize, std::size_t maxBytes, const ReadSome& readSome)
{
    // One byte more than the size is asked for to see whether the file has
    // grown since; one that grows (or one the system reports as empty, like
    // those in /proc) is read on in steps, never past one byte over the
    // limit. Each buffer is reserved at its exact size, so no allocation
    // exceeds that either.
    constexpr std::size_t Step = 64 * 1024;
    const std::size_t limit = std::min(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    std::size_t wanted = std::min(reportedSize, limit) + 1;
    Bytes content;
    std::size_t length = 0;
    for (;;) {
        content.reserve(wanted);
        content.resize(wanted);
        const std::optional<std::size_t> end = ReadRange(readSome, content.data(), length, content.size());
        if (!end)
            return std::nullopt;
        length = *end;
        if (length < content.size())
            break;
        if (length > limit)
            return std::nullopt;
        wanted = std::min(length + Step, limit + 1);
    }
    content.resize(length);
    return content;
}

}
