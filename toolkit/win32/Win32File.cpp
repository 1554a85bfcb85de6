/*
 * Reads a whole regular disk file into memory and refuses anything larger than the caller's cap. A
 * small RAII wrapper closes the handle on every return path. ReadBoundedContent receives the
 * expected size, the cap and a reader callback that pulls bytes from the open handle.
 */
#include "toolkit/FileData.h"
#include "toolkit/win32/Win32Text.h"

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
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, so a failed open is never closed.
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}

std::optional<Bytes> ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    // Others may read the file meanwhile but not write it. Only a file on a
    // disk is read: a pipe, a console or a serial port is not a picture.
    const std::size_t limit = std::min(maxBytes, std::numeric_limits<std::size_t>::max() - 1);
    const FileHandle file(CreateFileW(win32::Wide(path, CP_ACP).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE || GetFileType(file.Get()) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    LARGE_INTEGER size {};
    // A size above the cap is refused before any byte is read: a 5,000-byte file with maxBytes
    // 4,096 yields nullopt.
    if (!GetFileInformationByHandle(file.Get(), &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || std::uint64_t(size.QuadPart) > limit)
        return std::nullopt;
    return ReadBoundedContent(std::size_t(size.QuadPart), limit, [&file](std::uint8_t* buffer, std::size_t count) {
        DWORD read = 0;
        // ReadFile takes a DWORD count, so each call asks for at most 1 GiB, even when count is
        // larger.
        if (!ReadFile(file.Get(), buffer, DWORD(std::min<std::size_t>(count, 1u << 30)), &read, nullptr))
            return std::optional<std::size_t>();
        return std::optional<std::size_t>(read);
    });
}

}
