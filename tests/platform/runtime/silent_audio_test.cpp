/*
 * Checks the audio output that makes no sound yet keeps the bookkeeping of playback: current
 * track, repeat count, starts and effects played. A track runs until finishMusic ends it, and the
 * next poll then delivers its completion callback. Stopping or replacing a track drops that
 * callback, even when it is already due. The last test covers the factory functions of the general
 * Audio interface.
 */
#include "platform/runtime/SilentAudio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LogCapture.h"

namespace platform::runtime {
namespace {

namespace fs = std::filesystem;

class SilentAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("silent-audio-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        for (const char* name : {"one.mp3", "two.mp3", "hit.wav"}) {
            // The content is no real audio; the tests need only that the files exist.
            std::ofstream(folder_ / name) << "sound";
        }
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const char* name) const { return (folder_ / name).string(); }
    // The callback holds a reference, so the counter must outlive any poll that could still
    // deliver it.
    std::function<void()> counting(int& count) {
        return [&count] { ++count; };
    }

    fs::path folder_;
    SilentAudio audio;
};

TEST_F(SilentAudioTest, FinishedMusicCompletesOnceFromTheNextPoll) {
    int completions = 0;
    audio.playMusic(path("one.mp3"), 9999, counting(completions));
    EXPECT_TRUE(audio.musicPlaying());
    EXPECT_EQ(audio.lastMusicPath(), path("one.mp3"));
    EXPECT_EQ(audio.lastRepeatCount(), 9999);

    audio.poll();
    EXPECT_EQ(completions, 0);  // silent music never ends by itself

    EXPECT_TRUE(audio.finishMusic());
    EXPECT_FALSE(audio.musicPlaying());
    EXPECT_EQ(completions, 0);  // the notice waits for the loop
    audio.poll();
    audio.poll();
    EXPECT_EQ(completions, 1);
    // Nothing is playing any more, so there is nothing to finish.
    EXPECT_FALSE(audio.finishMusic());
}

TEST_F(SilentAudioTest, StoppedOrReplacedMusicNeverCompletes) {
    int first = 0;
    int second = 0;
    audio.playMusic(path("one.mp3"), 1, counting(first));
    audio.stopMusic();
    EXPECT_FALSE(audio.finishMusic());
    audio.poll();
    EXPECT_EQ(first, 0);

    audio.playMusic(path("one.mp3"), 1, counting(first));
    audio.finishMusic();
    audio.playMusic(path("two.mp3"), 2, counting(second));  // before the notice was delivered
    audio.poll();
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(audio.musicPlaying());
    // Two starts of one.mp3 and one of two.mp3; stopping or finishing does not lower the count.
    EXPECT_EQ(audio.musicStarts(), 3);

    audio.finishMusic();
    audio.poll();
    EXPECT_EQ(second, 1);
}

TEST_F(SilentAudioTest, CompletionMayStartTheNextTrack) {
    int nextCompleted = 0;
    // The callback calls playMusic from inside poll, so poll must not clear the current track
    // after calling back, or two.mp3 would be lost.
    audio.playMusic(path("one.mp3"), 1,
                    [&] { audio.playMusic(path("two.mp3"), 45, counting(nextCompleted)); });
    audio.finishMusic();
    audio.poll();
    EXPECT_TRUE(audio.musicPlaying());
    EXPECT_EQ(audio.lastMusicPath(), path("two.mp3"));

    audio.finishMusic();
    audio.poll();
    EXPECT_EQ(nextCompleted, 1);
}

TEST_F(SilentAudioTest, MissingMusicStaysSilentWithoutCompleting) {
    LogCapture log;
    int completions = 0;
    audio.playMusic(path("missing.mp3"), 1, counting(completions));
    EXPECT_FALSE(audio.musicPlaying());
    EXPECT_FALSE(audio.finishMusic());
    audio.poll();
    EXPECT_EQ(completions, 0);
    // The requested path is recorded even though the track did not start.
    EXPECT_EQ(audio.lastMusicPath(), path("missing.mp3"));
    EXPECT_TRUE(log.contains("missing.mp3"));
}

TEST_F(SilentAudioTest, EffectsLoadFromExistingFilesAndCountWhenPlayed) {
    LogCapture log;
    EXPECT_EQ(audio.loadEffect(path("missing.wav")), nullptr);
    EXPECT_TRUE(log.contains("missing.wav"));

    const std::shared_ptr<SoundEffect> hit = audio.loadEffect(path("hit.wav"));
    ASSERT_NE(hit, nullptr);
    // The same effect played twice counts as two.
    audio.playEffect(*hit);
    audio.playEffect(*hit);
    EXPECT_EQ(audio.playedEffects(), 2);
    EXPECT_FALSE(audio.hasDevice());
}

TEST(AudioFactory, SilentAndOpenedOutputsAlwaysWork) {
    EXPECT_FALSE(Audio::silent()->hasDevice());

    // Whatever this machine has (a sound card or none), open gives an output that works.
    const std::unique_ptr<Audio> opened = Audio::open();
    ASSERT_NE(opened, nullptr);
    // The callback fails the test if it ever runs, and the poll below gives a wrongly queued
    // completion its chance to do so.
    opened->playMusic("/no/such/track.mp3", 1, [] { FAIL() << "a missing track completed"; });
    opened->poll();
    EXPECT_FALSE(opened->musicPlaying());
    EXPECT_EQ(opened->loadEffect("/no/such/effect.wav"), nullptr);
}

}  // namespace
}  // namespace platform::runtime
