#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace devserver {

// What an accept loop does after a failed accept, such as when the process is out of file
// descriptors: it waits before the next try, longer while the failures go on, and logs at most
// once a second, so that it neither spins nor floods the log. The first accept that works
// resets it.
class AcceptBackoff {
  public:
    struct Step {
        // How long to wait before accepting again.
        std::chrono::milliseconds wait{0};
        // Whether to write a log line now, and how many failures went unlogged before it.
        bool log = false;
        std::size_t unlogged = 0;
    };

    // A failed accept at this time of a steady clock, in milliseconds.
    Step failed(double nowMs);
    // A failed accept now: writes the log line when one is due, naming the listener and the
    // reason, and gives how long to wait before the next try.
    std::chrono::milliseconds failedNow(std::string_view listener, std::string_view reason);
    // An accept that worked.
    void succeeded();

    static constexpr std::chrono::milliseconds kFirstWait{10};
    static constexpr std::chrono::milliseconds kLongestWait{1000};
    static constexpr double kLogIntervalMs = 1000;

  private:
    std::chrono::milliseconds wait_{0};
    double lastLogMs_ = 0;
    bool loggedOnce_ = false;
    std::size_t unlogged_ = 0;
};

}  // namespace devserver
