#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/runtime/Audio.h"

namespace platform::runtime {

// Sound output whose device opens on a thread of its own, so that start-up goes on while the
// sound system comes up. The first call that needs the device waits for it; poll does nothing
// until it is there, so the event loop never waits for it.
class DeferredAudio final : public Audio {
  public:
    using Opener = std::function<std::unique_ptr<Audio>()>;

    // Starts `open` (Audio::open by default) at once.
    explicit DeferredAudio(Opener open = [] { return Audio::open(); });
    // Waits for the device if it is still opening, then closes it.
    ~DeferredAudio() override;
    DeferredAudio(const DeferredAudio&) = delete;
    DeferredAudio& operator=(const DeferredAudio&) = delete;

    // Whether the device has opened (whatever it is).
    bool ready() const;

    bool hasDevice() const override { return device().hasDevice(); }
    std::shared_ptr<SoundEffect> loadEffect(const std::string& path) override {
        return device().loadEffect(path);
    }
    void playEffect(const SoundEffect& effect) override { device().playEffect(effect); }
    void playMusic(const std::string& path, int repeatCount,
                   std::function<void()> onComplete) override {
        device().playMusic(path, repeatCount, std::move(onComplete));
    }
    void stopMusic() override { device().stopMusic(); }
    bool musicPlaying() const override { return device().musicPlaying(); }
    void poll() override;

  private:
    Audio& device() const;

    mutable std::future<std::unique_ptr<Audio>> opening_;
    mutable std::unique_ptr<Audio> device_;
};

}  // namespace platform::runtime
