#include "platform/runtime/SdlAudio.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "LogCapture.h"

namespace platform::runtime {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// Writes a 16-bit stereo sine tone as a WAV file.
void writeTone(const fs::path& path, double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    std::vector<std::int16_t> samples;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const auto value =
            static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * frame / kRate));
        samples.push_back(value);
        samples.push_back(value);
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

// Counts the mixed frames that carry sound, from the mixer's thread. A reset is done by that
// thread too, on a buffer it then leaves uncounted: a buffer being mixed while the test resets
// may still hold the end of the previous track, and one buffer is about as long as the tone.
std::atomic<long> audibleFrames{0};
std::atomic<bool> resetRequested{false};
void SDLCALL countAudible(void*, Uint8* stream, int length) {
    if (resetRequested) {
        audibleFrames = 0;
        resetRequested = false;
        return;
    }
    const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
    for (int frame = 0; frame < length / 4; ++frame) {
        if (samples[2 * frame] != 0) {
            ++audibleFrames;
        }
    }
}

// How long the tests wait at most for the mixer's thread: it needs moments, but a machine busy
// with sanitized builds may leave it unscheduled for seconds.
constexpr auto kMixerBound = std::chrono::seconds(60);

// The real mixer on SDL's file-writing driver, which mixes as fast as it can into /dev/null:
// the mixer thread plays a short track within moments, so the tests wait for it (never for a
// fixed time) with a generous bound.
class SdlAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        audio = SdlAudio::open("disk");
        if (!audio) {
            GTEST_SKIP() << "SDL has no disk audio driver here";
        }
        folder = fs::temp_directory_path() / ("sdl-audio-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        writeTone(folder / "tone.wav", 0.05);
        // Long enough that the mixer, however fast, is still in it when the test looks.
        writeTone(folder / "long.wav", 1.0);
        std::ofstream(folder / "noise.wav") << "not a sound at all";
        audibleFrames = 0;
        Mix_SetPostMix(&countAudible, nullptr);
    }
    void TearDown() override {
        Mix_SetPostMix(nullptr, nullptr);
        audio.reset();
        fs::remove_all(folder);
    }

    // Polls like the event loop until `done` holds; false when it never does.
    template <typename Done>
    bool pollUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kMixerBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            audio->poll();
            std::this_thread::yield();
        }
        return true;
    }
    std::string path(const char* name) const { return (folder / name).string(); }

    // Starts the count again from the mixer's thread; false when the mixer never got to it.
    static bool resetAudible() {
        resetRequested = true;
        const auto deadline = std::chrono::steady_clock::now() + kMixerBound;
        while (resetRequested && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return !resetRequested;
    }

    std::unique_ptr<SdlAudio> audio;
    fs::path folder;
};

TEST_F(SdlAudioTest, PlaysTheTrackTheGivenNumberOfTimesThenCompletesFromPoll) {
    const double framesPerPlay = 0.05 * kRate;
    for (const int repeats : {1, 3}) {
        ASSERT_TRUE(resetAudible());
        int completions = 0;
        // The mixer may be through the short track before this thread looks again: that it
        // took the track shows in the log staying quiet, not in musicPlaying.
        const LogCapture log;
        audio->playMusic(path("tone.wav"), repeats, [&] { ++completions; });
        ASSERT_FALSE(log.contains("SdlAudio - playMusic(")) << log.lines().front();

        // The mixer's notice alone completes nothing: that waits for poll on this thread.
        ASSERT_TRUE([&] {
            const auto deadline = std::chrono::steady_clock::now() + kMixerBound;
            while (Mix_PlayingMusic() != 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            return Mix_PlayingMusic() == 0;
        }());
        EXPECT_EQ(completions, 0);
        ASSERT_TRUE(pollUntil([&] { return completions == 1; })) << repeats << " repeats";
        EXPECT_FALSE(audio->musicPlaying());
        EXPECT_NEAR(audibleFrames / framesPerPlay, repeats, 0.5) << repeats << " repeats";
    }
}

TEST_F(SdlAudioTest, StoppedOrReplacedTrackNeverCompletes) {
    int stopped = 0;
    int replaced = 0;
    int last = 0;
    audio->playMusic(path("long.wav"), 9999, [&] { ++stopped; });
    EXPECT_TRUE(audio->musicPlaying());
    audio->stopMusic();
    EXPECT_FALSE(audio->musicPlaying());

    audio->playMusic(path("tone.wav"), 9999, [&] { ++replaced; });
    audio->playMusic(path("tone.wav"), 1, [&] { ++last; });
    ASSERT_TRUE(pollUntil([&] { return last == 1; }));
    audio->poll();
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(replaced, 0);
}

TEST_F(SdlAudioTest, MusicThatCannotBeOpenedLogsAndStaysSilent) {
    LogCapture log;
    int completions = 0;
    audio->playMusic(path("tone.wav"), 9999, [&] { ++completions; });
    audio->playMusic(path("missing.mp3"), 1, [&] { ++completions; });
    EXPECT_FALSE(audio->musicPlaying());
    EXPECT_EQ(Mix_PlayingMusic(), 0);  // the earlier track stopped
    audio->poll();
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(log.contains("SdlAudio - playMusic(" + path("missing.mp3")));
}

TEST_F(SdlAudioTest, StreamsMp3WithItsRepeatCount) {
    // The encoder pads the track: compare two plays with one rather than with its nominal length.
    const std::string track = std::string(FIXTURE_DIR) + "/platform/runtime/fixtures/tone.mp3";
    std::vector<long> frames;
    for (const int repeats : {1, 2}) {
        ASSERT_TRUE(resetAudible());
        int completions = 0;
        const LogCapture log;
        audio->playMusic(track, repeats, [&] { ++completions; });
        ASSERT_FALSE(log.contains("SdlAudio - playMusic(")) << log.lines().front();
        ASSERT_TRUE(pollUntil([&] { return completions == 1; }));
        frames.push_back(audibleFrames);
    }
    EXPECT_GT(frames[0], 0.09 * kRate);
    EXPECT_NEAR(static_cast<double>(frames[1]) / frames[0], 2.0, 0.1);
}

TEST_F(SdlAudioTest, EffectsDecodeIntoMemoryOrGiveNull) {
    LogCapture log;
    EXPECT_EQ(audio->loadEffect(path("missing.wav")), nullptr);
    EXPECT_EQ(audio->loadEffect(path("noise.wav")), nullptr);
    EXPECT_TRUE(log.contains("SdlAudio - loadEffect(" + path("noise.wav")));

    std::shared_ptr<SoundEffect> effect = audio->loadEffect(path("tone.wav"));
    ASSERT_NE(effect, nullptr);
    audio->playEffect(*effect);
    const auto deadline = std::chrono::steady_clock::now() + kMixerBound;
    while (audibleFrames == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_GT(audibleFrames, 0);

    // An effect may outlive the output that decoded it.
    audio.reset();
    effect.reset();
}

TEST_F(SdlAudioTest, OnlyOneMixerOpensAtATime) {
    EXPECT_EQ(SdlAudio::open("disk"), nullptr);
    audio.reset();
    audio = SdlAudio::open("disk");
    EXPECT_NE(audio, nullptr);
}

}  // namespace
}  // namespace platform::runtime
