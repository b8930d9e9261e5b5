#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Audio.h"

namespace platform::runtime {

// Sound output whose device opens on a thread of its own, so that start-up goes on while the
// sound system comes up. Nothing waits for the device before a sound has to be heard: an effect
// loaded before it is there is decoded for it once it opens (by poll, or by its first play), and
// music asked for meanwhile starts from the first poll that finds it open. poll never waits.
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
    // Before the device is there: null for a file that cannot be read, else an effect that is
    // decoded when the device opens (a file that then does not decode stays silent).
    std::shared_ptr<SoundEffect> loadEffect(const std::string& path) override;
    void playEffect(const SoundEffect& effect) override;
    void playMusic(const std::string& path, int repeatCount,
                   std::function<void()> onComplete) override;
    void stopMusic() override;
    bool musicPlaying() const override;
    void poll() override;

  private:
    class PendingEffect;
    struct PendingMusic {
        std::string path;
        int repeatCount = 1;
        std::function<void()> onComplete;
    };

    Audio& device() const;
    void decodePendingEffects();

    mutable std::future<std::unique_ptr<Audio>> opening_;
    mutable std::unique_ptr<Audio> device_;
    std::vector<std::weak_ptr<PendingEffect>> pendingEffects_;
    std::optional<PendingMusic> pendingMusic_;
};

}  // namespace platform::runtime
