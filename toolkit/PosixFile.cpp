#include "toolkit/FileData.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace toolkit {

namespace {

class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

bool IsRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// Reads into buffer[from, to) until the end of the file or of the range;
// returns where it stopped, or nothing on an error.
std::optional<std::size_t> ReadRange(int descriptor, std::uint8_t* buffer, std::size_t from, std::size_t to)
{
    while (from < to) {
        const ssize_t count = ::read(descriptor, buffer + from, to - from);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        from += std::size_t(count);
    }
    return from;
}

}

std::optional<Bytes> ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    // Asking first spares a device the side effects of being opened; asking
    // again on the descriptor catches a swap in between. Opening without
    // blocking keeps a pipe without a writer from holding the caller.
    // One byte over the limit tells that it was passed.
    const std::size_t limit = std::min(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !IsRegularFile(status))
        return std::nullopt;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !IsRegularFile(status))
        return std::nullopt;
    if (status.st_size < 0 || std::uintmax_t(status.st_size) > limit)
        return std::nullopt;

    // The size says where reading is likely to end, not where it must: one
    // byte more is asked for to see whether the file has grown since, and one
    // that grows (or one the system reports as empty, like those in /proc) is
    // read on in steps, never past one byte over the limit. Each buffer is
    // reserved at its exact size, so no allocation exceeds that either.
    constexpr std::size_t Step = 64 * 1024;
    std::size_t wanted = std::size_t(status.st_size) + 1;
    Bytes content;
    std::size_t length = 0;
    for (;;) {
        content.reserve(wanted);
        content.resize(wanted);
        const std::optional<std::size_t> end = ReadRange(file.Get(), content.data(), length, content.size());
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
