// Opening a stream on a sound server that is not there, or does not answer,
// gives up soon with no output, so the sequencer's thread never holds up the
// program for long; only where no server is there does it fall back to ALSA. Playing through a real server is the
// end-to-end audio test's.
#include "media/pulse/PulseAudioOutput.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace {

struct Silent {
    const char* Name;
    // A socket that takes the connection and never says a word.
    bool Listening;

    friend void PrintTo(const Silent& server, std::ostream* out) { *out << server.Name; }
};

class PulseAudioOutputTest : public ::testing::TestWithParam<Silent> {
protected:
    void SetUp() override
    {
        Folder = std::filesystem::temp_directory_path() / ("pulse-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(Folder);
        const std::string socketPath = (Folder / "native").string();
        if (GetParam().Listening) {
            Listener = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(Listener, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            ASSERT_LT(socketPath.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
            ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(Listener, 4), 0);
        }
        setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
        Settings = new_fluid_settings();
        Synth = new_fluid_synth(Settings);
        ASSERT_NE(Synth, nullptr);
    }

    void TearDown() override
    {
        if (Synth)
            delete_fluid_synth(Synth);
        delete_fluid_settings(Settings);
        if (Listener >= 0)
            close(Listener);
        unsetenv("PULSE_SERVER");
        std::filesystem::remove_all(Folder);
    }

    std::filesystem::path Folder;
    int Listener = -1;
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
};

TEST_P(PulseAudioOutputTest, GivesUpWithinSecondsWithoutOutput)
{
    const auto start = std::chrono::steady_clock::now();
    bool mute = !GetParam().Listening;
    EXPECT_EQ(media::OpenPulseAudioOutput(Settings, Synth, &mute), nullptr);
    EXPECT_EQ(mute, GetParam().Listening) << "a mute server is told from a missing one";
    // Bounded generously: what matters is that it returns, not how fast.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Without a server, ALSA's default device is tried; with a mute one it is not:
// on Debian it leads back to the same server, through a plugin that waits 30 s.
TEST_P(PulseAudioOutputTest, DefaultOutputNeverWaitsOnAMuteServerTwice)
{
    fluid_settings_setstr(Settings, "audio.driver", "alsa");
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<media::AudioOutput> output = media::OpenDefaultAudioOutput(Settings, Synth);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseAudioOutputTest,
    ::testing::Values(Silent { "Missing", false }, Silent { "Mute", true }),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
