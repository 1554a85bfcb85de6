/*
 * Converts between 8-bit text and UTF-16 with two calls per direction: one to measure and one to
 * fill.
 */
#include "toolkit/win32/Win32Text.h"

#include <windows.h>

namespace toolkit::win32 {

std::wstring Wide(const std::string& text, unsigned codePage)
{
    // A first call with no buffer returns the length needed; a failed conversion returns 0 and
    // leaves the result empty.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}
