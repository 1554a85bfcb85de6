// Text between the toolkit's 8-bit strings and Windows' UTF-16 calls.
#pragma once

#include <string>

namespace toolkit::win32 {

// From 8-bit text in the given code page: CP_UTF8 for the toolkit's own
// text, CP_ACP for paths, which the program writes in the system's code page.
std::wstring Wide(const std::string& text, unsigned codePage);
// To the toolkit's UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(const std::wstring& wide);

}
