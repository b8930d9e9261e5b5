#pragma once

#include <cstddef>

namespace realtime_test {

// Records the largest single allocation this test program makes while the probe is alive.
class AllocationProbe {
  public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    // The largest request seen so far, in bytes.
    std::size_t largestRequest() const;
};

}  // namespace realtime_test
