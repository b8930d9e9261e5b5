#include "platform/runtime/DeferredAudio.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <SDL.h>

#include "platform/runtime/Log.h"

namespace platform::runtime {

using platform::runtime::Log;
using platform::runtime::logLine;

// An effect loaded before the device opened: its file, and what the device made of it.
class DeferredAudio::PendingEffect final : public SoundEffect {
  public:
    explicit PendingEffect(std::string path) : path_(std::move(path)) {}

    // The device's effect, decoded on the first call; null when the file does not decode.
    const SoundEffect* decodedFor(Audio& device) const {
        if (!decoded_) {
            decoded_ = true;
            effect_ = device.loadEffect(path_);
        }
        return effect_.get();
    }

  private:
    std::string path_;
    // Decoded once, on first need, whichever comes first: the poll after opening or a play.
    mutable bool decoded_ = false;
    mutable std::shared_ptr<SoundEffect> effect_;
};

DeferredAudio::DeferredAudio(Opener open)
    : opening_(std::async(std::launch::async, [open = std::move(open)] {
          // The sound library keeps its error text in per-thread storage that only this call
          // frees for a thread the library did not start.
          struct ThreadStorageCleanup {
              ~ThreadStorageCleanup() { SDL_TLSCleanup(); }
          } cleanup;
          return open();
      })) {}

DeferredAudio::~DeferredAudio() {
    if (opening_.valid()) {
        opening_.wait();
    }
}

bool DeferredAudio::ready() const {
    return device_ != nullptr ||
           opening_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Audio& DeferredAudio::device() const {
    if (!device_) {
        try {
            device_ = opening_.get();
        } catch (const std::exception& error) {
            Log::warning(logLine("DeferredAudio - open(): ", error.what(), "; sound stays silent"));
        }
        if (!device_) {
            device_ = Audio::silent();
        }
    }
    return *device_;
}

std::shared_ptr<SoundEffect> DeferredAudio::loadEffect(const std::string& path) {
    if (ready()) {
        return device().loadEffect(path);
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        Log::warning(logLine("DeferredAudio - loadEffect(", path, "): no such file"));
        return nullptr;
    }
    auto effect = std::make_shared<PendingEffect>(path);
    pendingEffects_.push_back(effect);
    return effect;
}

void DeferredAudio::playEffect(const SoundEffect& effect) {
    if (const auto* pending = dynamic_cast<const PendingEffect*>(&effect)) {
        // The effect is the caller's and stays the same sound; only its decoding is late.
        if (const SoundEffect* decoded = pending->decodedFor(device())) {
            device().playEffect(*decoded);
        }
        return;
    }
    device().playEffect(effect);
}

void DeferredAudio::playMusic(const std::string& path, int repeatCount,
                              std::function<void()> onComplete) {
    if (!ready()) {
        pendingMusic_ = PendingMusic{path, repeatCount, std::move(onComplete)};
        return;
    }
    pendingMusic_.reset();
    device().playMusic(path, repeatCount, std::move(onComplete));
}

void DeferredAudio::stopMusic() {
    if (pendingMusic_) {
        pendingMusic_.reset();
        return;
    }
    if (ready()) {
        device().stopMusic();
    }
}

bool DeferredAudio::musicPlaying() const {
    return pendingMusic_.has_value() || (ready() && device().musicPlaying());
}

void DeferredAudio::poll() {
    if (!ready()) {
        return;
    }
    Audio& opened = device();
    decodePendingEffects();
    if (pendingMusic_) {
        PendingMusic music = std::move(*pendingMusic_);
        pendingMusic_.reset();
        opened.playMusic(music.path, music.repeatCount, std::move(music.onComplete));
    }
    opened.poll();
}

void DeferredAudio::decodePendingEffects() {
    for (const std::weak_ptr<PendingEffect>& weak : pendingEffects_) {
        if (const std::shared_ptr<PendingEffect> effect = weak.lock()) {
            effect->decodedFor(device());
        }
    }
    pendingEffects_.clear();
}

}  // namespace platform::runtime
