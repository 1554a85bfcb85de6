// The toolkit signals failures with exceptions whose message is the text the
// user will see; dispatch catches what leaves a handler and shows it.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace toolkit {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message)
    {
    }
    std::string Message() const { return what(); }
};

// A file could not be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A stored declaration or a binary property in it could not be read.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// The window system made no window: no display to be reached, or none of its
// resources left.
class EWindowUnavailable : public Exception {
public:
    using Exception::Exception;
};

// No picture kind is registered for a class name or extension.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// The text the error box shows for an exception that left a handler: its
// message, or for a failed allocation the toolkit's own out-of-memory text,
// never a library's internal one.
std::string ExceptionMessage(const std::exception& error);

// Replaces the first "%s" or "%d" in a message pattern.
std::string FormatErrorMessage(const std::string& pattern, const std::string& argument);

}
