// Text handling the toolkit and the media share: case folding that ignores
// the locale, and the program's own paths in the platform's form.
#pragma once

#include <string>

namespace toolkit {

// Only A to Z change: extensions, command words and the application title
// fold the same way whatever the locale, and other bytes pass unchanged.
std::string AsciiLowered(std::string text);

// The bytes as UTF-8 text: each byte that does not belong to a well-formed
// character becomes U+FFFD.
std::string ValidUtf8(const std::string& bytes);

// The program writes its paths with "\" as the folder separator; each one
// becomes the platform's own.
std::string NativePath(std::string path);

}
