#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/Audio.h"

struct _Mix_Music;

namespace platform::runtime {

// Sound output through SDL2_mixer: 44.1 kHz stereo with a buffer of 2048 samples, music
// streamed from its file, effects decoded into memory. The mixer is process-wide, so at most one
// SdlAudio is open at a time. The mixer's end-of-music notice comes on its own thread and is
// delivered to onComplete by poll() on the loop's thread.
class SdlAudio final : public Audio {
  public:
    // The share of full scale that music and effects play at. With the generated sounds (music
    // peaking at -1.5 dBFS, effects at -2.5 dBFS at most) the two together stay below full scale.
    static constexpr float MUSIC_GAIN = 0.5f;
    static constexpr float EFFECT_GAIN = 0.75f;

    // Opens the device on the named SDL audio driver ("" for the system's choice); null with a
    // log line when no device opens or another SdlAudio is open.
    static std::unique_ptr<SdlAudio> open(const std::string& driver = "");
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // The SDL audio driver in use, such as "pulseaudio" or "alsa".
    const std::string& driverName() const { return driverName_; }

    bool hasDevice() const override { return true; }
    std::shared_ptr<SoundEffect> loadEffect(const std::string& path) override;
    void playEffect(const SoundEffect& effect) override;
    void playMusic(const std::string& path, int repeatCount,
                   std::function<void()> onComplete) override;
    void stopMusic() override;
    bool musicPlaying() const override;
    void poll() override;

    class Device;  // the opened mixer, kept alive by every effect decoded for it

  private:
    struct OpenKey {
        explicit OpenKey() = default;
    };

  public:
    // Only open() can make the key: use open().
    SdlAudio(OpenKey, std::shared_ptr<Device> device, std::string driverName);

  private:
    struct MusicFree {
        void operator()(_Mix_Music* music) const;
    };

    void haltMusic();

    std::shared_ptr<Device> device_;
    std::string driverName_;
    std::unique_ptr<_Mix_Music, MusicFree> music_;
    std::function<void()> onComplete_;
    bool playing_ = false;
};

}  // namespace platform::runtime
