#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Audio.h"

namespace zor {

// The music player: streams one track at a time, a named one (the home track) or a random one of
// the playlist, and moves on to another random playlist track whenever a track ends by itself.
class ZorAudioPlayer {
  public:
    // A uniform random number in [0, 1).
    using Random = std::function<double()>;

    // `playlist` holds paths relative to `appDirectory`; it needs at least two tracks.
    ZorAudioPlayer(std::shared_ptr<platform::runtime::Audio> audio,
                   std::vector<std::string> playlist, std::filesystem::path appDirectory,
                   Random random = {});

    // Plays the file at `trackName` (relative to the application directory) `repeat` times.
    void playSoundByName(const std::string& trackName, int repeat = 1);
    // Plays a playlist track other than the last random one; `repeat` of 0 or less draws 45..104.
    void playRandom(int repeat = 1);
    // Stops the music while it plays; otherwise restarts the last track from its beginning.
    void pausePlay();

    const std::vector<std::string>& my_sounds() const { return my_sounds_; }
    int lastRandomTrack() const { return lastRandomTrack_; }
    const std::string& urlname() const { return urlname_; }
    int repeatTime() const { return repeatTime_; }
    // Whether a playback is in progress.
    bool channel() const { return channel_; }

  private:
    void onPlaybackEnded(unsigned generation);

    std::shared_ptr<platform::runtime::Audio> audio_;
    std::vector<std::string> my_sounds_;
    std::filesystem::path appDirectory_;
    Random random_;
    int lastRandomTrack_ = 0;
    std::string urlname_;
    int repeatTime_ = 1;
    bool channel_ = false;
    // Tells the notice of a playback that was replaced from the one now playing.
    unsigned generation_ = 0;
};

}  // namespace zor
