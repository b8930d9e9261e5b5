/*
 * Imitates a music player with flags and counters instead of sound. A track's completion waits in
 * onComplete_ from playMusic() until finishMusic() marks the end and poll() delivers it.
 */
#include "platform/runtime/SilentAudio.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/runtime/Log.h"

namespace platform::runtime {
namespace {

bool isReadableFile(const std::string& path) {
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::shared_ptr<SoundEffect> SilentAudio::loadEffect(const std::string& path) {
    if (!isReadableFile(path)) {
        Log::warning(logLine("SilentAudio - loadEffect(", path, "): no such file"));
        return nullptr;
    }
    return std::make_shared<SoundEffect>();
}

void SilentAudio::playEffect(const SoundEffect&) {
    ++playedEffects_;
}

void SilentAudio::playMusic(const std::string& path, int repeatCount,
                            std::function<void()> onComplete) {
    // Recorded before the file check, so a start with a missing file counts as well.
    lastMusicPath_ = path;
    lastRepeatCount_ = repeatCount;
    ++musicStarts_;
    // An end of the previous track that poll() has not delivered yet is dropped with its
    // completion.
    endPending_ = false;
    if (!isReadableFile(path)) {
        Log::warning(logLine("SilentAudio - playMusic(", path, "): no such file"));
        playing_ = false;
        onComplete_ = nullptr;
        return;
    }
    playing_ = true;
    onComplete_ = std::move(onComplete);
}

void SilentAudio::stopMusic() {
    playing_ = false;
    endPending_ = false;
    onComplete_ = nullptr;
}

bool SilentAudio::finishMusic() {
    if (!playing_) {
        return false;
    }
    playing_ = false;
    // onComplete_ stays in place until poll(), so a stopMusic() in between still cancels it.
    endPending_ = true;
    return true;
}

void SilentAudio::poll() {
    if (!endPending_) {
        return;
    }
    endPending_ = false;
    // Taken out first: the completion may start the next track.
    const std::function<void()> done = std::exchange(onComplete_, nullptr);
    if (done) {
        done();
    }
}

}  // namespace platform::runtime
