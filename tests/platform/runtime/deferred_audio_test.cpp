#include "platform/runtime/DeferredAudio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/SilentAudio.h"

namespace platform::runtime {
namespace {

namespace fs = std::filesystem;

// A device that tells which effects it decoded itself and which of them it played.
class RecordingAudio final : public Audio {
  public:
    struct Decoded : SoundEffect {
        std::string path;
    };
    bool hasDevice() const override { return true; }
    std::shared_ptr<SoundEffect> loadEffect(const std::string& path) override {
        decodes.push_back(path);
        if (!fs::is_regular_file(path)) {
            return nullptr;
        }
        auto effect = std::make_shared<Decoded>();
        effect->path = path;
        return effect;
    }
    void playEffect(const SoundEffect& effect) override {
        const auto* own = dynamic_cast<const Decoded*>(&effect);
        played.push_back(own != nullptr ? own->path : "an effect of another device");
    }
    void playMusic(const std::string& path, int, std::function<void()>) override {
        music.push_back(path);
    }
    void stopMusic() override {}
    bool musicPlaying() const override { return !music.empty(); }
    void poll() override {}

    std::vector<std::string> decodes;
    std::vector<std::string> played;
    std::vector<std::string> music;
};

// A file that exists for the test's length.
struct TempFile {
    explicit TempFile(const std::string& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::ofstream(path) << "not really sound";
    }
    ~TempFile() { fs::remove(path); }
    fs::path path;
};

// A device that opens only when the test lets it, on the deferred audio's opening thread.
template <typename Device>
class HeldDevice {
  public:
    std::function<std::unique_ptr<Audio>()> opener() {
        return [this, allowed = allowOpen_.get_future().share()]() -> std::unique_ptr<Audio> {
            allowed.wait();
            auto device = std::make_unique<Device>();
            opened = device.get();
            return device;
        };
    }
    void letOpen() { allowOpen_.set_value(); }

    // The device once it opened; null before.
    Device* opened = nullptr;

  private:
    std::promise<void> allowOpen_;
};

// The device opens on the opener's thread: until it is there nothing waits for it. Music asked
// for meanwhile starts from the first poll that finds the device, and ends through poll.
TEST(DeferredAudio, PollNeverWaitsAndMusicAskedForMeanwhileStartsWithTheDevice) {
    const TempFile track("deferred-track");
    HeldDevice<SilentAudio> device;
    DeferredAudio audio(device.opener());
    EXPECT_FALSE(audio.ready());
    audio.poll();  // returns although the device is still opening
    int completions = 0;
    audio.playMusic(track.path.string(), 1, [&] { ++completions; });
    EXPECT_TRUE(audio.musicPlaying()) << "music asked for counts as playing";
    EXPECT_FALSE(audio.ready());

    device.letOpen();
    EXPECT_FALSE(audio.hasDevice());  // waits for the device, a silent one here
    ASSERT_NE(device.opened, nullptr);
    EXPECT_EQ(device.opened->musicStarts(), 0);
    audio.poll();
    EXPECT_EQ(device.opened->lastMusicPath(), track.path.string());
    EXPECT_TRUE(device.opened->finishMusic());
    audio.poll();
    EXPECT_EQ(completions, 1) << "the end of a track arrives through poll";
}

// Music stopped or replaced before the device opens never reaches it.
TEST(DeferredAudio, MusicStoppedOrReplacedBeforeTheDeviceNeverStarts) {
    const TempFile first("deferred-first");
    const TempFile second("deferred-second");
    HeldDevice<RecordingAudio> device;
    DeferredAudio audio(device.opener());
    audio.playMusic(first.path.string(), 1, {});
    audio.stopMusic();
    EXPECT_FALSE(audio.musicPlaying());
    audio.playMusic(first.path.string(), 1, {});
    audio.playMusic(second.path.string(), 3, {});
    device.letOpen();
    ASSERT_TRUE(audio.hasDevice());
    audio.poll();
    EXPECT_EQ(device.opened->music, std::vector<std::string>{second.path.string()});
}

// Effects load before the device is there without waiting for it, and are decoded by the
// device once it opens: each once, whether its first play or the next poll comes first.
TEST(DeferredAudio, EffectsLoadedBeforeTheDeviceAreDecodedForItOnce) {
    const TempFile early("deferred-early");
    const TempFile played("deferred-played");
    HeldDevice<RecordingAudio> device;
    DeferredAudio audio(device.opener());
    EXPECT_EQ(audio.loadEffect("/nonexistent/effect.mp3"), nullptr);
    const std::shared_ptr<SoundEffect> polled = audio.loadEffect(early.path.string());
    const std::shared_ptr<SoundEffect> playedFirst = audio.loadEffect(played.path.string());
    ASSERT_NE(polled, nullptr);
    ASSERT_NE(playedFirst, nullptr);
    EXPECT_FALSE(audio.ready()) << "loading an effect does not wait for the device";

    device.letOpen();
    audio.playEffect(*playedFirst);  // waits for the device and decodes it there
    ASSERT_NE(device.opened, nullptr);
    audio.poll();
    audio.playEffect(*polled);
    audio.playEffect(*playedFirst);
    EXPECT_EQ(device.opened->decodes,
              (std::vector<std::string>{played.path.string(), early.path.string()}));
    EXPECT_EQ(device.opened->played,
              (std::vector<std::string>{played.path.string(), early.path.string(),
                                        played.path.string()}));

    // Once the device is there, effects go to it directly.
    const std::shared_ptr<SoundEffect> late = audio.loadEffect(early.path.string());
    ASSERT_NE(late, nullptr);
    audio.playEffect(*late);
    EXPECT_EQ(device.opened->played.back(), early.path.string());
    EXPECT_EQ(device.opened->decodes.size(), 3u);
}

// An opener that fails leaves a silent device rather than a broken one.
TEST(DeferredAudio, AFailedOpenIsSilence) {
    DeferredAudio audio([]() -> std::unique_ptr<Audio> { throw std::runtime_error("no mixer"); });
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_EQ(audio.loadEffect("/nonexistent/effect.mp3"), nullptr);
    audio.poll();
    DeferredAudio none([]() -> std::unique_ptr<Audio> { return nullptr; });
    EXPECT_FALSE(none.musicPlaying());
}

}  // namespace
}  // namespace platform::runtime
