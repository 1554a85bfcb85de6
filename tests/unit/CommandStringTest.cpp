/*
 * Runs scripts of command strings through the interpreter that opens a sequencer under an alias
 * and then plays, stops and closes it. It also checks the hook that redirects SendCommandString.
 * Each Script pairs every command with the error it must return and lists the device calls
 * expected, in order. The interpreter gets a factory that logs "open <path>" and hands out a
 * RecordingDevice writing to the same log, so opens, plays, stops and releases land in one
 * sequence. The fixture runs each script in its own temporary folder holding the files the scripts
 * open.
 */
#include "media/CommandString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using media::CommandError;

// Records what the interpreter asks of its devices, in order.
using CallLog = std::vector<std::string>;

// Logs play and stop and always succeeds; its destructor logs "release", which is how a script
// sees a device closed, or dropped when the interpreter itself is destroyed.
class RecordingDevice final : public media::SequencerDevice {
public:
    explicit RecordingDevice(std::shared_ptr<CallLog> log)
        : Log(std::move(log))
    {
    }
    ~RecordingDevice() override { Log->push_back("release"); }
    CommandError Play() override
    {
        Log->push_back("play");
        return CommandError::None;
    }
    CommandError Stop() override
    {
        Log->push_back("stop");
        return CommandError::None;
    }

private:
    // Shared with the factory and the test, so the log outlives every device and the interpreter
    // and can be read after both are gone.
    std::shared_ptr<CallLog> Log;
};

struct Step {
    std::string Command;
    CommandError Expected;
};

struct Script {
    std::string Name;
    std::vector<Step> Steps;
    CallLog ExpectedCalls;
};

// The element uses a backslash, yet the expected log shows "[]/;;;;;.mid", because the factory
// records the path's generic_string form.
const std::string OpenTune = "open []\\;;;;;.mid type sequencer alias midifile";

// Every script that leaves an alias open ends its log with "release", from the interpreter's
// destruction. Missing files and malformed opens log nothing, so they are rejected before the
// factory is called. Only refused.mid reaches the factory and gets no device, so it logs an open
// with no release. A second open of a live alias logs no second open.
std::vector<Script> Scripts()
{
    const CommandError ok = CommandError::None;
    return {
        { "WholeLifeOfTheProgram",
            { { OpenTune, ok }, { "play midifile", ok }, { "play midifile", ok }, { "stop midifile", ok }, { "close midifile", ok } },
            { "open []/;;;;;.mid", "play", "play", "stop", "release" } },
        { "ExtraWhiteSpaceSeparatesWords",
            { { "  open\t[]\\;;;;;.mid   type  sequencer alias   midifile ", ok }, { "play    midifile  ", ok } },
            { "open []/;;;;;.mid", "play", "release" } },
        { "CommandsKeywordsAndAliasesIgnoreCase",
            { { "OPEN []\\;;;;;.mid TYPE Sequencer ALIAS MidiFile", ok }, { "Play MIDIFILE", ok } },
            { "open []/;;;;;.mid", "play", "release" } },
        { "UnknownCommands",
            { { OpenTune, ok }, { "pause midifile", CommandError::UnknownCommand }, { "", CommandError::UnknownCommand },
                { "   ", CommandError::UnknownCommand }, { "playmidifile", CommandError::UnknownCommand } },
            { "open []/;;;;;.mid", "release" } },
        { "UnknownAlias",
            { { OpenTune, ok }, { "play tune", CommandError::UnknownAlias }, { "stop tune", CommandError::UnknownAlias } },
            { "open []/;;;;;.mid", "release" } },
        { "NeverOpenedAlias",
            { { "play midifile", CommandError::UnknownAlias }, { "stop midifile", CommandError::UnknownAlias },
                { "close midifile", CommandError::UnknownAlias } },
            {} },
        { "SecondOpenOfLiveAliasKeepsTheFirst",
            { { OpenTune, ok }, { OpenTune, CommandError::AliasInUse }, { "play midifile", ok } },
            { "open []/;;;;;.mid", "play", "release" } },
        { "AliasIsFreeAgainAfterClose",
            { { OpenTune, ok }, { "close midifile", ok }, { OpenTune, ok } },
            { "open []/;;;;;.mid", "release", "open []/;;;;;.mid", "release" } },
        { "CloseThenPlay",
            { { OpenTune, ok }, { "close midifile", ok }, { "play midifile", CommandError::UnknownAlias },
                { "close midifile", CommandError::UnknownAlias } },
            { "open []/;;;;;.mid", "release" } },
        { "MissingElementOpensNothing",
            { { "open []\\missing.mid type sequencer alias midifile", CommandError::ElementNotFound },
                { "open missing\\;;;;;.mid type sequencer alias midifile", CommandError::ElementNotFound },
                { "open [] type sequencer alias midifile", CommandError::ElementNotFound },
                { "play midifile", CommandError::UnknownAlias } },
            {} },
        { "DeviceRefusingTheFileOpensNothing",
            { { "open []\\refused.mid type sequencer alias midifile", CommandError::InvalidElement },
                { "play midifile", CommandError::UnknownAlias } },
            { "open []/refused.mid" } },
        { "MalformedOpen",
            { { "open []\\;;;;;.mid type waveaudio alias midifile", CommandError::UnknownDeviceType },
                { "open []\\;;;;;.mid type sequencer", CommandError::BadParameters },
                { "open []\\;;;;;.mid type sequencer alias", CommandError::BadParameters },
                { "open []\\;;;;;.mid type sequencer alias midifile wait", CommandError::BadParameters },
                { "open []\\;;;;;.mid sequencer alias midifile", CommandError::BadParameters },
                { "open", CommandError::BadParameters } },
            {} },
        { "MalformedPlayStopClose",
            { { OpenTune, ok }, { "play", CommandError::BadParameters }, { "play midifile from 0", CommandError::BadParameters },
                { "stop", CommandError::BadParameters }, { "close midifile now", CommandError::BadParameters } },
            { "open []/;;;;;.mid", "release" } },
    };
}

// Runs in a folder holding "[]/;;;;;.mid" and "[]/refused.mid", as the program does.
class CommandInterpreterTest : public testing::TestWithParam<Script> {
protected:
    // Names the folder after the script, so instances never share files. Both .mid files hold only
    // "MThd". Making the folder the working directory lets the commands' relative paths resolve.
    void SetUp() override
    {
        Previous = std::filesystem::current_path();
        Folder = std::filesystem::path(testing::TempDir()) / ("command-string-" + GetParam().Name);
        std::filesystem::create_directories(Folder / "[]");
        std::ofstream(Folder / "[]" / ";;;;;.mid") << "MThd";
        std::ofstream(Folder / "[]" / "refused.mid") << "MThd";
        std::filesystem::current_path(Folder);
    }

    // Restores the old directory before removing the folder, so later tests do not run inside a
    // deleted directory.
    void TearDown() override
    {
        std::filesystem::current_path(Previous);
        std::filesystem::remove_all(Folder);
    }

    std::filesystem::path Previous;
    std::filesystem::path Folder;
};

TEST_P(CommandInterpreterTest, ResultsAndDeviceCalls)
{
    auto log = std::make_shared<CallLog>();
    {
        // The interpreter calls this for each open that passes parsing and finds its file. It
        // returns InvalidElement with a null device for refused.mid, which models a device that
        // will not take the file.
        media::CommandInterpreter interpreter([log](const std::filesystem::path& element) {
            log->push_back("open " + element.generic_string());
            if (element.filename() == "refused.mid")
                return media::OpenedDevice { CommandError::InvalidElement, nullptr };
            return media::OpenedDevice { CommandError::None, std::make_unique<RecordingDevice>(log) };
        });
        for (const Step& step : GetParam().Steps)
            EXPECT_EQ(interpreter.Execute(step.Command), step.Expected) << '"' << step.Command << '"';
    }
    EXPECT_EQ(*log, GetParam().ExpectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Scripts, CommandInterpreterTest, testing::ValuesIn(Scripts()),
    [](const testing::TestParamInfo<Script>& info) { return info.param.Name; });

// No handler is installed at first, so the returned previous one is empty. While the test's
// handler is set, each string reaches it unchanged and its 7 becomes SendCommandString's result.
TEST(SendCommandStringTest, HandlerReceivesExactStringsUntilRestored)
{
    std::vector<std::string> sent;
    const media::CommandStringHandler previous = media::SetCommandStringHandler([&sent](const std::string& command) {
        sent.push_back(command);
        return 7;
    });
    EXPECT_FALSE(previous);
    EXPECT_EQ(media::SendCommandString(OpenTune), 7);
    EXPECT_EQ(media::SendCommandString("play midifile"), 7);
    EXPECT_EQ(sent, (std::vector<std::string> { OpenTune, "play midifile" }));

    // Setting the empty handler back returns the test's handler, which converts to true.
    EXPECT_TRUE(media::SetCommandStringHandler(previous));
    // The platform's own service again: nothing is open, so each of these
    // fails, with a code of the platform's, and none of them may throw.
    EXPECT_NE(media::SendCommandString("play midifile"), 0);
    EXPECT_NE(media::SendCommandString("open nothing\\here.mid type sequencer alias midifile"), 0);
    EXPECT_NE(media::SendCommandString("bogus"), 0);
    // Still two strings, so none of the three calls after the restore reached the test's handler.
    EXPECT_EQ(sent.size(), 2u);
}

} // namespace
