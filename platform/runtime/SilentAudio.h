#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/Audio.h"

namespace platform::runtime {

// Sound output without a device: for machines without a sound card and runs no one listens to. It
// behaves like a real device apart from the sound: files are still checked (a missing music file
// stays silent without completing, a missing effect gives null), music never ends by itself, and
// finishMusic() ends it, with the notice delivered by the next poll() as a device would.
class SilentAudio final : public Audio {
  public:
    bool hasDevice() const override { return false; }
    std::shared_ptr<SoundEffect> loadEffect(const std::string& path) override;
    void playEffect(const SoundEffect& effect) override;
    void playMusic(const std::string& path, int repeatCount,
                   std::function<void()> onComplete) override;
    void stopMusic() override;
    bool musicPlaying() const override { return playing_; }
    void poll() override;

    // Ends the music in progress as if its last repeat had played out; false when none played.
    bool finishMusic();

    // Path given to the last playMusic, empty before the first.
    const std::string& lastMusicPath() const { return lastMusicPath_; }
    // Repeat count given to the last playMusic, 0 before the first.
    int lastRepeatCount() const { return lastRepeatCount_; }
    // How many times playMusic was called.
    int musicStarts() const { return musicStarts_; }
    // How many effects were played.
    int playedEffects() const { return playedEffects_; }

  private:
    std::string lastMusicPath_;
    int lastRepeatCount_ = 0;
    int musicStarts_ = 0;
    int playedEffects_ = 0;
    bool playing_ = false;
    bool endPending_ = false;
    std::function<void()> onComplete_;
};

}  // namespace platform::runtime
