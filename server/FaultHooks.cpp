/*
 * Keeps one-shot faults behind one mutex: arming adds to a count or a per-method queue, and each
 * successful take uses up one.
 */
#include "server/FaultHooks.h"

namespace devserver {

void FaultHooks::dropNextConnection() {
    std::lock_guard lock(mutex_);
    ++droppedConnections_;
}

void FaultHooks::dropNextResponse() {
    std::lock_guard lock(mutex_);
    ++droppedResponses_;
}

void FaultHooks::failNextCall(int method, int code, std::string message) {
    std::lock_guard lock(mutex_);
    // Arming a method twice queues two errors, taken in the order armed.
    forcedErrors_[method].push_back(ForcedError{code, std::move(message)});
}

bool FaultHooks::takeDroppedConnection() {
    std::lock_guard lock(mutex_);
    // Check and decrement share one lock, so two threads cannot both take the last drop.
    if (droppedConnections_ == 0) {
        return false;
    }
    --droppedConnections_;
    return true;
}

bool FaultHooks::takeDroppedResponse() {
    std::lock_guard lock(mutex_);
    if (droppedResponses_ == 0) {
        return false;
    }
    --droppedResponses_;
    return true;
}

std::optional<ForcedError> FaultHooks::takeForcedError(int method) {
    std::lock_guard lock(mutex_);
    const auto found = forcedErrors_.find(method);
    // A drained queue stays in the map, so a found entry may be empty.
    if (found == forcedErrors_.end() || found->second.empty()) {
        return std::nullopt;
    }
    ForcedError error = std::move(found->second.front());
    found->second.pop_front();
    return error;
}

}  // namespace devserver
