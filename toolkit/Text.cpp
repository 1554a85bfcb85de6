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

std::string NativePath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', char(std::filesystem::path::preferred_separator));
    return path;
}

}
