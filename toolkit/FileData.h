// Reading a file's whole content without trusting what stands at its path.
// Each platform provides ReadRegularFile in a file named for it
// (PosixFile.cpp); the rest of the toolkit reads files only through it.
#pragma once

#include <cstddef>
#include <cstdint>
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

}
