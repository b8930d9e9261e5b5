/*
 * Tests how ZorAudioPlayer picks, repeats, pauses and chains music, without any sound.
 * RecordingAudio stands in for the output: it notes what playMusic was asked for and keeps the
 * completion callback, which finish() calls to imitate a track ending. scripted() replaces the
 * random source where a test needs known draws. The player's choices are then read from the
 * recorded plays and from its own accessors.
 */
#include "ZorAudioPlayer.h"

#include <gtest/gtest.h>

#include <deque>

namespace zor {
namespace {

// Records what the player asks of the sound output and lets the test end a playback.
class RecordingAudio : public platform::runtime::Audio {
  public:
    struct Play {
        std::string path;
        int repeat;
    };
    bool hasDevice() const override { return false; }
    std::shared_ptr<platform::runtime::SoundEffect> loadEffect(const std::string&) override {
        return nullptr;
    }
    void playEffect(const platform::runtime::SoundEffect&) override {}
    void playMusic(const std::string& path, int repeat, std::function<void()> done) override {
        plays.push_back({path, repeat});
        onComplete = std::move(done);
        playing = true;
    }
    // Leaves the completion callback uncalled, since stopping is not the same as a track ending.
    void stopMusic() override {
        playing = false;
        ++stops;
    }
    bool musicPlaying() const override { return playing; }
    void poll() override {}

    void finish() {
        playing = false;
        // The callback may start the next track, which assigns onComplete again. Moving it out
        // first keeps the running function from being overwritten during its own call.
        auto done = std::move(onComplete);
        if (done) {
            done();
        }
    }

    std::vector<Play> plays;
    std::function<void()> onComplete;
    bool playing = false;
    int stops = 0;
};

// Hands out the given numbers in order, then repeats the last one.
ZorAudioPlayer::Random scripted(std::deque<double> values) {
    // Shared, because std::function may be copied and the copies must advance one common queue.
    // The list needs at least one value, as front() is read without a check.
    auto queue = std::make_shared<std::deque<double>>(std::move(values));
    return [queue] {
        const double value = queue->front();
        if (queue->size() > 1) {
            queue->pop_front();
        }
        return value;
    };
}

const std::vector<std::string> kPlaylist = {"a/mp/t1.mp3", "a/mp/t2.mp3", "a/mp/t3.mp3",
                                            "a/mp/t4.mp3"};

TEST(ZorAudioPlayer, RandomTrackNeverRepeatsTheLastAndDrawsRepeatsWhenAskedFor) {
    auto audio = std::make_shared<RecordingAudio>();
    // Draws: index 0 (the last one, rejected), index 2; repeat draw 0.999 -> 45 + 59.
    ZorAudioPlayer player(audio, kPlaylist, "/app", scripted({0.1, 0.6, 0.999}));
    // An argument of -1 asks for a drawn repeat count. The index is the draw times the four
    // tracks, rounded down: 0.1 gives 0 and 0.6 gives 2.
    player.playRandom(-1);
    ASSERT_EQ(audio->plays.size(), 1u);
    EXPECT_EQ(audio->plays[0].path, "/app/a/mp/t3.mp3");
    EXPECT_EQ(audio->plays[0].repeat, 104);
    EXPECT_EQ(player.lastRandomTrack(), 2);
}

TEST(ZorAudioPlayer, RandomChoicesOverManyDrawsStayInRange) {
    auto audio = std::make_shared<RecordingAudio>();
    // No scripted source here, so the player uses its own random numbers and only ranges can be
    // checked.
    ZorAudioPlayer player(audio, kPlaylist, "/app");
    int last = player.lastRandomTrack();
    for (int i = 0; i < 500; ++i) {
        // 0 asks for a drawn count just as -1 does, while a call without an argument plays once.
        player.playRandom(0);
        EXPECT_NE(player.lastRandomTrack(), last);
        last = player.lastRandomTrack();
        EXPECT_GE(player.repeatTime(), 45);
        EXPECT_LE(player.repeatTime(), 104);
    }
    player.playRandom();
    EXPECT_EQ(player.repeatTime(), 1);
}

TEST(ZorAudioPlayer, TrackEndingByItselfMovesToAnotherRandomTrack) {
    auto audio = std::make_shared<RecordingAudio>();
    // The draw 0.3 picks index 1, which differs from the initial last index 0, so it is accepted
    // at once. The draw 0.0 gives the lowest repeat count, 45.
    ZorAudioPlayer player(audio, kPlaylist, "/app", scripted({0.3, 0.0}));
    player.playSoundByName("a/mh/m0.mp3", 9999);
    EXPECT_EQ(audio->plays.back().repeat, 9999);
    audio->finish();
    ASSERT_EQ(audio->plays.size(), 2u);
    EXPECT_EQ(audio->plays.back().path, "/app/a/mp/t2.mp3");
    EXPECT_EQ(audio->plays.back().repeat, 45);
    EXPECT_TRUE(player.channel());
}

TEST(ZorAudioPlayer, PauseToggleStopsThenRestartsTheTrackWithItsRepeatCount) {
    auto audio = std::make_shared<RecordingAudio>();
    ZorAudioPlayer player(audio, kPlaylist, "/app");
    player.pausePlay();  // nothing started yet: nothing happens
    EXPECT_TRUE(audio->plays.empty());
    EXPECT_EQ(audio->stops, 0);

    player.playSoundByName("a/mh/m0.mp3", 9999);
    player.pausePlay();
    EXPECT_FALSE(player.channel());
    EXPECT_FALSE(audio->playing);
    // The second toggle issues a new playMusic with the remembered path and count, so the track
    // starts over instead of resuming.
    player.pausePlay();
    ASSERT_EQ(audio->plays.size(), 2u);
    EXPECT_EQ(audio->plays.back().path, "/app/a/mh/m0.mp3");
    EXPECT_EQ(audio->plays.back().repeat, 9999);
}

TEST(ZorAudioPlayer, StoppedPlaybackDoesNotChainToTheNextTrack) {
    auto audio = std::make_shared<RecordingAudio>();
    ZorAudioPlayer player(audio, kPlaylist, "/app");
    player.playSoundByName("a/mh/m0.mp3", 3);
    // Copied before the pause, so it is the callback that belonged to the playback being stopped.
    auto staleNotice = audio->onComplete;
    player.pausePlay();
    staleNotice();  // a notice that arrives after the stop
    // Still one play: the late notice must not be taken for a track that ended by itself, or music
    // would start again while paused.
    EXPECT_EQ(audio->plays.size(), 1u);
    EXPECT_FALSE(player.channel());
}

}  // namespace
}  // namespace zor
