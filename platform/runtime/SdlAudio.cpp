#include "platform/runtime/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChannels = 2;
constexpr int kBufferSamples = 2048;
constexpr int kEffectChannels = 16;

// The mixer has one music stream and calls back without a context, from its own thread (or from
// inside Mix_HaltMusic on ours); poll() reads the flag on the loop's thread.
std::atomic<bool> musicFinished{false};
std::atomic<bool> deviceInUse{false};

void SDLCALL onMusicFinished() {
    musicFinished.store(true);
}

}  // namespace

// The SDL audio subsystem and the opened mixer, closed when the last user lets go.
class SdlAudio::Device {
  public:
    Device() = default;
    ~Device() {
        Mix_HookMusicFinished(nullptr);
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        deviceInUse.store(false);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
};

namespace {

// A sound effect decoded for the device; keeps the device open while it exists.
class SdlEffect final : public SoundEffect {
  public:
    SdlEffect(std::shared_ptr<SdlAudio::Device> device, Mix_Chunk* chunk)
        : device_(std::move(device)), chunk_(chunk) {}
    ~SdlEffect() override { Mix_FreeChunk(chunk_); }  // halts the channels that play it
    SdlEffect(const SdlEffect&) = delete;
    SdlEffect& operator=(const SdlEffect&) = delete;

    Mix_Chunk* chunk() const { return chunk_; }

  private:
    std::shared_ptr<SdlAudio::Device> device_;
    Mix_Chunk* chunk_;
};

// Starts the audio subsystem on `driver` (the system's choice when empty); false on failure.
bool startSubsystem(const std::string& driver) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warning(logLine("SdlAudio - open(): no audio subsystem: ", SDL_GetError()));
        return false;
    }
    if (!driver.empty() && SDL_AudioInit(driver.c_str()) != 0) {
        Log::warning(logLine("SdlAudio - open(", driver, "): ", SDL_GetError()));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

void SdlAudio::MusicFree::operator()(Mix_Music* music) const {
    Mix_FreeMusic(music);
}

std::unique_ptr<SdlAudio> SdlAudio::open(const std::string& driver) {
    if (deviceInUse.exchange(true)) {
        Log::warning("SdlAudio - open(): the mixer is already open");
        return nullptr;
    }
    if (!startSubsystem(driver)) {
        deviceInUse.store(false);
        return nullptr;
    }
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) {
        Log::warning(logLine("SdlAudio - open(): no MP3 decoder: ", Mix_GetError()));
    }
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kChannels, kBufferSamples) != 0) {
        Log::warning(logLine("SdlAudio - open(): no audio device: ", Mix_GetError()));
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        deviceInUse.store(false);
        return nullptr;
    }
    auto device = std::make_shared<Device>();
    Mix_AllocateChannels(kEffectChannels);
    // The mixer adds music and effects up: each plays below full scale, so that an effect over
    // the music does not clip.
    Mix_VolumeMusic(static_cast<int>(MIX_MAX_VOLUME * MUSIC_GAIN));
    Mix_Volume(-1, static_cast<int>(MIX_MAX_VOLUME * EFFECT_GAIN));
    musicFinished.store(false);
    Mix_HookMusicFinished(&onMusicFinished);
    const char* name = SDL_GetCurrentAudioDriver();
    return std::make_unique<SdlAudio>(OpenKey{}, std::move(device), name ? name : "");
}

SdlAudio::SdlAudio(OpenKey, std::shared_ptr<Device> device, std::string driverName)
    : device_(std::move(device)), driverName_(std::move(driverName)) {}

SdlAudio::~SdlAudio() {
    haltMusic();
}

std::shared_ptr<SoundEffect> SdlAudio::loadEffect(const std::string& path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) {
        Log::warning(logLine("SdlAudio - loadEffect(", path, "): ", SDL_GetError()));
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
    if (chunk == nullptr) {
        Log::warning(logLine("SdlAudio - loadEffect(", path, "): ", Mix_GetError()));
        return nullptr;
    }
    return std::make_shared<SdlEffect>(device_, chunk);
}

void SdlAudio::playEffect(const SoundEffect& effect) {
    const auto* decoded = dynamic_cast<const SdlEffect*>(&effect);
    if (decoded == nullptr) {
        return;  // decoded for another output
    }
    if (Mix_PlayChannel(-1, decoded->chunk(), 0) < 0) {
        Log::debug(logLine("SdlAudio - playEffect(): ", Mix_GetError()));
    }
}

void SdlAudio::playMusic(const std::string& path, int repeatCount,
                         std::function<void()> onComplete) {
    haltMusic();
    std::unique_ptr<Mix_Music, MusicFree> music(Mix_LoadMUS(path.c_str()));
    if (!music) {
        Log::warning(logLine("SdlAudio - playMusic(", path, "): ", Mix_GetError()));
        return;
    }
    // SDL_mixer 2.6 takes the number of plays here (0 and 1 both play once).
    if (Mix_PlayMusic(music.get(), std::max(repeatCount, 1)) != 0) {
        Log::warning(logLine("SdlAudio - playMusic(", path, "): ", Mix_GetError()));
        return;
    }
    music_ = std::move(music);
    onComplete_ = std::move(onComplete);
    playing_ = true;
}

void SdlAudio::stopMusic() {
    haltMusic();
}

void SdlAudio::haltMusic() {
    if (music_) {
        Mix_HaltMusic();  // the mixer lets go of the stream before this returns
    }
    // Halting raises the end notice too; a stopped or replaced track must not complete.
    musicFinished.store(false);
    music_.reset();
    onComplete_ = nullptr;
    playing_ = false;
}

bool SdlAudio::musicPlaying() const {
    return playing_ && Mix_PlayingMusic() != 0;
}

void SdlAudio::poll() {
    if (!musicFinished.exchange(false) || !playing_) {
        return;
    }
    playing_ = false;
    music_.reset();  // the mixer has let go of it before it raised the notice
    const std::function<void()> done = std::exchange(onComplete_, nullptr);
    if (done) {
        done();
    }
}

}  // namespace platform::runtime
