#include "platform/runtime/DeferredAudio.h"

#include <chrono>
#include <exception>
#include <utility>

#include <SDL.h>

#include "platform/runtime/Log.h"

namespace platform::runtime {

using platform::runtime::Log;
using platform::runtime::logLine;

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

void DeferredAudio::poll() {
    if (ready()) {
        device().poll();
    }
}

}  // namespace platform::runtime
