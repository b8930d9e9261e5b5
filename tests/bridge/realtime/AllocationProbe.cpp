#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every allocation of this test program passes through here; the replaced operators stay in
// their own file so that no caller sees the malloc behind them.
namespace {
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largest{0};
}  // namespace

void* operator new(std::size_t size) {
    if (tracking.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace realtime_test {

AllocationProbe::AllocationProbe() {
    largest = 0;
    tracking = true;
}

AllocationProbe::~AllocationProbe() {
    tracking = false;
}

std::size_t AllocationProbe::largestRequest() const {
    return largest.load();
}

}  // namespace realtime_test
