#include "toolkit/FileData.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace toolkit {

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Paths are 8-bit text in the system's ANSI code page.
std::wstring WidePath(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), wide.data(), length);
    return wide;
}

// Reads into buffer[from, to) until the end of the file or of the range;
// returns where it stopped, or nothing on an error.
std::optional<std::size_t> ReadRange(HANDLE file, std::uint8_t* buffer, std::size_t from, std::size_t to)
{
    while (from < to) {
        const DWORD chunk = DWORD(std::min<std::size_t>(to - from, 1u << 30));
        DWORD count = 0;
        if (!ReadFile(file, buffer + from, chunk, &count, nullptr))
            return std::nullopt;
        if (count == 0)
            break;
        from += count;
    }
    return from;
}

}

std::optional<Bytes> ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    // Others may read the file meanwhile but not write it. Only a file on a
    // disk is read: a pipe, a console or a serial port is not a picture.
    // One byte over the limit tells that it was passed.
    const std::size_t limit = std::min(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    const FileHandle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE || GetFileType(file.Get()) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    LARGE_INTEGER size {};
    if (!GetFileInformationByHandle(file.Get(), &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || std::uint64_t(size.QuadPart) > limit)
        return std::nullopt;

    // As on other platforms: the size is where reading is likely to end; a
    // file that has grown meanwhile is read on in steps, never past one byte
    // over the limit, and each buffer is reserved at its exact size.
    constexpr std::size_t Step = 64 * 1024;
    std::size_t wanted = std::size_t(size.QuadPart) + 1;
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
