#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::runtime {

// A sound effect decoded into memory, played by name through the asset manager.
class SoundEffect {
  public:
    virtual ~SoundEffect() = default;
};

// Sound output. On a machine without an audio device (CI) `open` gives a silent device with a
// log line, and everything below still works; its music plays silently and never ends by itself
// (SilentAudio::finishMusic ends it where a run needs the end).
class Audio {
  public:
    virtual ~Audio() = default;

    static std::unique_ptr<Audio> open();    // SDL2_mixer, or silent when there is no device
    static std::unique_ptr<Audio> silent();  // never touches a device

    virtual bool hasDevice() const = 0;

    // Null, with a log line, when the file is missing or does not decode.
    virtual std::shared_ptr<SoundEffect> loadEffect(const std::string& path) = 0;
    virtual void playEffect(const SoundEffect& effect) = 0;

    // Streams a music file `repeatCount` times in a row (at least once); `onComplete` runs on the
    // event loop's thread (from `poll`) after the last repeat ends, never after stopMusic or a
    // newer playMusic. A file that cannot be opened logs a line and stays silent without
    // completing, so that a player that picks the next track on completion cannot spin.
    virtual void playMusic(const std::string& path, int repeatCount,
                           std::function<void()> onComplete) = 0;
    virtual void stopMusic() = 0;
    virtual bool musicPlaying() const = 0;

    // Called by the event loop each iteration: delivers end-of-playback notices.
    virtual void poll() = 0;
};

}  // namespace platform::runtime
