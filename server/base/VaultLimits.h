#pragma once

#include <cstddef>
#include <cstdint>

namespace devserver {

// What one vault may hold, so that the whole vault, which every change answers with, stays a
// small answer: a bounded number of items, each with a bounded payload, and a bound on all the
// payloads together.
struct VaultLimits {
    // Items in one vault.
    std::int64_t maxItems = 10000;
    // The encoded properties of one item.
    std::size_t maxItemPayloadBytes = 4096;
    // The encoded properties of every item of one vault.
    std::int64_t maxPayloadBytes = 1024 * 1024;
};

}  // namespace devserver
