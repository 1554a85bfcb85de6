/*
 * Folds ASCII letters only, repairs bytes into well-formed UTF-8, and converts backslash
 * separators. ValidUtf8 walks the input through CharacterLength, copying each whole character and
 * putting U+FFFD in place of each byte that starts none.
 */
#include "toolkit/Text.h"

#include <algorithm>
#include <filesystem>

namespace toolkit {

std::string AsciiLowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

namespace {

// The length of the well-formed UTF-8 character at text[at], or 0.
std::size_t CharacterLength(const std::string& text, std::size_t at)
{
    // Past the end a byte reads as 0, which fails every continuation range, so a character cut off
    // at the end yields 0.
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // The range of the second byte.
    if (lead < 0x80)
        return 1;
    // Leads 0xC0, 0xC1 and above 0xF4 fall to the final else, since they would only encode
    // overlong forms or values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // No overlong forms,
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates.
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::string ValidUtf8(const std::string& bytes)
{
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        if (const std::size_t length = CharacterLength(bytes, at)) {
            text.append(bytes, at, length);
            at += length;
        } else {
            text += "\xEF\xBF\xBD"; // U+FFFD, one for each byte that starts nothing whole.
            // Advancing by one byte means E2 82 41 becomes two U+FFFD followed by "A".
            ++at;
        }
    }
    return text;
}

std::string NativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', char(std::filesystem::path::preferred_separator));
    return path;
}

}
