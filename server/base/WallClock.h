#pragma once

#include <chrono>

#include "platform/runtime/Clock.h"

namespace devserver {

// The system clock in milliseconds since the Unix epoch: stored times read as dates.
class WallClock final : public platform::runtime::Clock {
  public:
    double nowMs() const override {
        using namespace std::chrono;
        return static_cast<double>(
            duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    }
};

}  // namespace devserver
