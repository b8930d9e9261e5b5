/*
 * Keeps music going by starting a new random track when the current one ends. Both playRandom and
 * a resuming pausePlay go through playSoundByName, which remembers track and repeat count and
 * hands the audio layer an end notice tagged with a generation number. Replacing or stopping a
 * playback raises that number, so onPlaybackEnded ignores late notices.
 */
#include "ZorAudioPlayer.h"

#include <random>

#include "platform/runtime/Log.h"

namespace zor {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The engine is held by shared pointer so that copies of the returned function advance one
// sequence instead of each repeating it.
ZorAudioPlayer::Random defaultRandom() {
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// Maps [0, 1) to 0..count-1: 0.5 with count 60 gives 30. A value that rounds up to 1.0 would give
// count itself, so it is cut to the last index.
int wholePartOf(double value, int count) {
    const int index = static_cast<int>(value * count);
    return index < count ? index : count - 1;
}

}  // namespace

ZorAudioPlayer::ZorAudioPlayer(std::shared_ptr<platform::runtime::Audio> audio,
                               std::vector<std::string> playlist,
                               std::filesystem::path appDirectory, Random random)
    : audio_(std::move(audio)),
      my_sounds_(std::move(playlist)),
      appDirectory_(std::move(appDirectory)),
      random_(random ? std::move(random) : defaultRandom()) {}

void ZorAudioPlayer::playSoundByName(const std::string& trackName, int repeat) {
    repeatTime_ = repeat;
    // When pausePlay resumes, trackName refers to urlname_ itself, and this self-assignment leaves
    // it unchanged.
    urlname_ = trackName;
    if (audio_) {
        if (channel_) {
            audio_->stopMusic();
        }
        const unsigned generation = ++generation_;
        audio_->playMusic((appDirectory_ / trackName).string(), repeatTime_,
                          [this, generation] { onPlaybackEnded(generation); });
        channel_ = true;
    }
    Log::debug(logLine("ZorAudioPlayer - playSoundByName( soundName:", trackName,
                       " repeat:", repeat, " )"));
}

void ZorAudioPlayer::playRandom(int repeat) {
    const int count = static_cast<int>(my_sounds_.size());
    if (count < 2) {
        // The draw below needs a second track to move away from the last one.
        Log::warning(logLine("ZorAudioPlayer - playRandom(): the playlist holds ", count,
                             " tracks, at least two are needed"));
        if (count == 0) {
            return;
        }
    }
    int index = wholePartOf(random_(), count);
    // Draws again until the track differs, which relies on random_ varying. As lastRandomTrack_
    // starts at 0, the first random track is never the first of a longer playlist.
    while (count >= 2 && index == lastRandomTrack_) {
        index = wholePartOf(random_(), count);
    }
    lastRandomTrack_ = index;
    const int times = repeat <= 0 ? 45 + wholePartOf(random_(), 60) : repeat;
    playSoundByName(my_sounds_[index], times);
}

void ZorAudioPlayer::pausePlay() {
    if (channel_) {
        // Raised before the stop, so an end notice caused by stopping does not start another
        // track.
        ++generation_;
        channel_ = false;
        if (audio_) {
            audio_->stopMusic();
        }
    } else if (!urlname_.empty()) {
        playSoundByName(urlname_, repeatTime_);
    }
}

void ZorAudioPlayer::onPlaybackEnded(unsigned generation) {
    if (generation != generation_) {
        return;
    }
    channel_ = false;
    playRandom(-1);
}

}  // namespace zor
