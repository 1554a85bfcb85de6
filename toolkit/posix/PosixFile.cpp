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

}

std::optional<Bytes> ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    // Asking first spares a device the side effects of being opened; asking
    // again on the descriptor catches a swap in between. Opening without
    // blocking keeps a pipe without a writer from holding the caller.
    const std::size_t limit = std::min(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0 || !IsRegularFile(status))
        return std::nullopt;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !IsRegularFile(status))
        return std::nullopt;
    if (status.st_size < 0 || std::uintmax_t(status.st_size) > limit)
        return std::nullopt;
    return ReadBoundedContent(std::size_t(status.st_size), limit, [&file](std::uint8_t* buffer, std::size_t count) {
        for (;;) {
            const ssize_t read = ::read(file.Get(), buffer, count);
            if (read >= 0)
                return std::optional<std::size_t>(std::size_t(read));
            if (errno != EINTR)
                return std::optional<std::size_t>();
        }
    });
}

}
