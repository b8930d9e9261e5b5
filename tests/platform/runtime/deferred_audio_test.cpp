#include "platform/runtime/DeferredAudio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/runtime/SilentAudio.h"

namespace platform::runtime {
namespace {

namespace fs = std::filesystem;

// The device opens on the opener's thread: until it is there the loop's poll goes on without
// waiting, and the first call that needs the device waits for it and then reaches it.
TEST(DeferredAudio, PollNeverWaitsAndTheFirstSoundWaitsForTheDevice) {
    const fs::path track = fs::temp_directory_path() / ("deferred-" + std::to_string(::getpid()));
    std::ofstream(track) << "not really music";
    std::promise<void> allowOpen;
    SilentAudio* opened = nullptr;
    DeferredAudio audio([&, allowed = allowOpen.get_future().share()]() -> std::unique_ptr<Audio> {
        allowed.wait();
        auto device = std::make_unique<SilentAudio>();
        opened = device.get();
        return device;
    });
    EXPECT_FALSE(audio.ready());
    audio.poll();  // returns although the device is still opening

    allowOpen.set_value();
    int completions = 0;
    audio.playMusic(track.string(), 1, [&] { ++completions; });
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(audio.ready());
    EXPECT_EQ(opened->lastMusicPath(), track.string());
    EXPECT_TRUE(opened->finishMusic());
    audio.poll();
    EXPECT_EQ(completions, 1) << "the end of a track arrives through poll";
    fs::remove(track);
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
