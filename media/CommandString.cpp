#include "media/CommandString.h"

#include "toolkit/Text.h"

#include <exception>
#include <sstream>
#include <utility>

namespace media {

namespace {

std::vector<std::string> SplitWords(const std::string& command)
{
    std::istringstream stream(command);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

} // namespace

CommandInterpreter::CommandInterpreter(SequencerOpener opener)
    : Opener(std::move(opener))
{
}

CommandError CommandInterpreter::Execute(const std::string& command)
{
    const std::vector<std::string> words = SplitWords(command);
    if (words.empty())
        return CommandError::UnknownCommand;
    const std::string verb = toolkit::AsciiLowered(words[0]);
    if (verb == "open")
        return Open(words);
    if (verb != "play" && verb != "stop" && verb != "close")
        return CommandError::UnknownCommand;
    if (words.size() != 2)
        return CommandError::BadParameters;

    const std::string alias = toolkit::AsciiLowered(words[1]);
    SequencerDevice* device = Find(alias);
    if (device == nullptr)
        return CommandError::UnknownAlias;
    if (verb == "play")
        return device->Play();
    if (verb == "stop")
        return device->Stop();
    Devices.erase(alias);
    return CommandError::None;
}

CommandError CommandInterpreter::Open(const std::vector<std::string>& words)
{
    // open <element> type <type> alias <alias>
    if (words.size() != 6 || toolkit::AsciiLowered(words[2]) != "type" || toolkit::AsciiLowered(words[4]) != "alias")
        return CommandError::BadParameters;
    if (toolkit::AsciiLowered(words[3]) != "sequencer")
        return CommandError::UnknownDeviceType;
    const std::string alias = toolkit::AsciiLowered(words[5]);
    if (Find(alias) != nullptr)
        return CommandError::AliasInUse;

    const std::filesystem::path element = toolkit::NativePath(words[1]);
    std::error_code error;
    if (!std::filesystem::is_regular_file(element, error))
        return CommandError::ElementNotFound;
    OpenedDevice opened = Opener(element);
    if (opened.Error != CommandError::None)
        return opened.Error;
    Devices.emplace(alias, std::move(opened.Device));
    return CommandError::None;
}

SequencerDevice* CommandInterpreter::Find(const std::string& alias) const
{
    const auto found = Devices.find(alias);
    return found == Devices.end() ? nullptr : found->second.get();
}

namespace {

// Trivially destructible, so it can still be read while static objects are being
// destroyed: a shutdown handler that runs after the handler is gone reaches the platform.
bool HandlerDestroyed = false;

CommandStringHandler* Handler()
{
    struct Holder {
        CommandStringHandler Value;
        ~Holder() { HandlerDestroyed = true; }
    };
    if (HandlerDestroyed)
        return nullptr;
    static Holder holder;
    return &holder.Value;
}

} // namespace

int SendCommandString(const std::string& command)
{
    if (CommandStringHandler* handler = Handler(); handler != nullptr && *handler)
        return (*handler)(command);
    return PlatformSendCommandString(command);
}

CommandStringHandler SetCommandStringHandler(CommandStringHandler handler)
{
    CommandStringHandler* current = Handler();
    if (current == nullptr)
        return {};
    return std::exchange(*current, std::move(handler));
}

namespace {

// Trivially destructible, so it can still be read while static objects are being
// destroyed: a shutdown handler that runs after the interpreter is gone finds nothing open.
bool InterpreterDestroyed = false;

CommandInterpreter* Interpreter(const SequencerOpener& opener)
{
    struct Holder {
        CommandInterpreter Value;
        ~Holder() { InterpreterDestroyed = true; }
    };
    if (InterpreterDestroyed)
        return nullptr;
    // Made on first use and destroyed at exit before the libraries it uses, which
    // closes whatever is still open and joins its threads.
    static Holder holder { CommandInterpreter { opener } };
    return &holder.Value;
}

} // namespace

int InterpretCommandString(const std::string& command, const SequencerOpener& opener)
{
    try {
        CommandInterpreter* interpreter = Interpreter(opener);
        if (interpreter == nullptr)
            return static_cast<int>(CommandError::DeviceUnavailable);
        return static_cast<int>(interpreter->Execute(command));
    } catch (const std::exception&) {
        return static_cast<int>(CommandError::DeviceUnavailable);
    }
}

} // namespace media
