#include "toolkit/Exceptions.h"

#include <new>

namespace toolkit {

namespace {
// In the voice of the toolkit's other messages; it ends in a character that
// sorts after ".", so the error box ends it with one.
constexpr const char* OutOfMemoryMessage = "メモリが不足しています";
}

std::string ExceptionMessage(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return OutOfMemoryMessage;
    return error.what();
}

std::string FormatErrorMessage(const std::string& pattern, const std::string& argument)
{
    for (const char* placeholder : { "%s", "%d" }) {
        std::size_t at = pattern.find(placeholder);
        if (at != std::string::npos)
            return pattern.substr(0, at) + argument + pattern.substr(at + 2);
    }
    return pattern;
}

}
