#include "platform/display/DecodeBatch.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/display/ImageDecoder.h"

namespace platform::display {

DecodeBatch::DecodeBatch(std::vector<std::filesystem::path> files, unsigned threads)
    : files_(std::move(files)), bitmaps_(files_.size()), ready_(files_.size(), false) {
    if (threads == 0) {
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    }
    threads = std::min<unsigned>(threads, static_cast<unsigned>(files_.size()));
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] {
            work();
            // The picture library keeps its error text in per-thread storage that only this
            // call frees for a thread the library did not start.
            SDL_TLSCleanup();
        });
    }
}

DecodeBatch::~DecodeBatch() {
    stopping_ = true;
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void DecodeBatch::work() {
    lowerPriority();
    while (!stopping_) {
        const std::size_t index = next_++;
        if (index >= files_.size()) {
            return;
        }
        std::optional<Bitmap> bitmap = ImageDecoder::decodeFile(files_[index]);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            bitmaps_[index] = std::move(bitmap);
            ready_[index] = true;
        }
        decoded_.notify_all();
    }
}

void DecodeBatch::lowerPriority() {
#ifdef __linux__
    // Linux keeps a nice value per thread: decoding yields to the event thread on a busy
    // machine, where the event thread's own work (opening the window, drawing) comes first.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, thread, std::min(current + kNicer, 19));
    }
#endif
}

bool DecodeBatch::take(std::size_t index, std::chrono::steady_clock::duration wait,
                       std::optional<Bitmap>& bitmap) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!decoded_.wait_for(lock, wait, [&] { return ready_[index]; })) {
        return false;
    }
    bitmap = std::move(bitmaps_[index]);
    bitmaps_[index].reset();
    return true;
}

void DecodeBatch::waitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    decoded_.wait(
        lock, [&] { return std::all_of(ready_.begin(), ready_.end(), [](bool r) { return r; }); });
}

}  // namespace platform::display
