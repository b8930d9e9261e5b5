#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/display/Bitmap.h"

namespace platform::display {

// Decodes a list of picture files on a few threads of its own, in list order, so that loading
// takes what the cores give while the event thread goes on drawing. Only decoding happens on
// those threads; whoever takes a result makes the texture on its own thread.
class DecodeBatch {
  public:
    // Starts decoding at once; `threads` 0 picks one per core, up to eight.
    explicit DecodeBatch(std::vector<std::filesystem::path> files, unsigned threads = 0);
    // Lets each worker finish the file it is on and waits for them.
    ~DecodeBatch();
    DecodeBatch(const DecodeBatch&) = delete;
    DecodeBatch& operator=(const DecodeBatch&) = delete;

    // The number of files.
    std::size_t size() const { return files_.size(); }
    // The files, in the order of their indexes.
    const std::vector<std::filesystem::path>& files() const { return files_; }
    // Waits up to `wait` for file `index`: true once it is decoded, with its bitmap (none when it
    // is no picture) moved into `bitmap`; false when it is not ready yet. Each index once.
    bool take(std::size_t index, std::chrono::steady_clock::duration wait,
              std::optional<Bitmap>& bitmap);
    // Waits until every file is decoded.
    void waitForAll();

  private:
    // How much nicer than the thread that made the batch its workers run.
    static constexpr int kNicer = 5;

    void work();
    static void lowerPriority();

    const std::vector<std::filesystem::path> files_;
    std::vector<std::optional<Bitmap>> bitmaps_;
    std::vector<bool> ready_;
    std::mutex mutex_;
    std::condition_variable decoded_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

}  // namespace platform::display
