#pragma once

#include <functional>

namespace devserver {

// Runs slow work, such as password hashing, away from the server's I/O thread, and then its
// continuation back on that thread, so that one slow call never holds up the others.
class BackgroundWork {
  public:
    virtual ~BackgroundWork() = default;
    // Runs `work` on another thread, then `then` on the I/O thread. Neither runs once the
    // server has stopped.
    virtual void run(std::function<void()> work, std::function<void()> then) = 0;
};

}  // namespace devserver
