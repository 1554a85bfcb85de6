// Reading a file's whole content without trusting what stands at its path.
// Each system provides ReadRegularFile in a file named for it
// (posix/PosixFile.cpp, win32/Win32File.cpp); the rest of the program reads
// files only through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

using Bytes = std::vector<std::uint8_t>;

// The content of the regular file at path (in the platform's own form), or
// nothing when there is none to read: the path is missing, refused, or names
// a folder, a pipe, a device or anything else that is not a plain file, or
// the file holds more than maxBytes. Never waits on a writer or a device,
// and never reads or allocates more than maxBytes (plus a little), however
// the file changes meanwhile.
std::optional<Bytes> ReadRegularFile(const std::string& path, std::size_t maxBytes);

// For the platforms' readers, once the file is open and known to be a plain
// file of reportedSize bytes within the limit: reads it through readSome
// (up to count bytes into buffer; how many, 0 at the end, nothing on an
// error). The size says where reading is likely to end, not where it must.
using ReadSome = std::function<std::optional<std::size_t>(std::uint8_t* buffer, std::size_t count)>;
std::optional<Bytes> ReadBoundedContent(std::size_t reportedSize, std::size_t maxBytes, const ReadSome& readSome);

}
