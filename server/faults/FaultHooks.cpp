#include "server/faults/FaultHooks.h"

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
    forcedErrors_[method].push_back(ForcedError{code, std::move(message)});
}

bool FaultHooks::takeDroppedConnection() {
    std::lock_guard lock(mutex_);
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
    if (found == forcedErrors_.end() || found->second.empty()) {
        return std::nullopt;
    }
    ForcedError error = std::move(found->second.front());
    found->second.pop_front();
    return error;
}

void FaultHooks::delayNextResponse(double ms) {
    std::lock_guard lock(mutex_);
    delays_.push_back(ms);
}

void FaultHooks::conflictNextSave() {
    std::lock_guard lock(mutex_);
    ++saveConflicts_;
}

void FaultHooks::closeNextRoomConnection() {
    std::lock_guard lock(mutex_);
    ++closedRoomConnections_;
}

std::optional<double> FaultHooks::takeDelayedResponse() {
    std::lock_guard lock(mutex_);
    if (delays_.empty()) {
        return std::nullopt;
    }
    const double ms = delays_.front();
    delays_.pop_front();
    return ms;
}

namespace {

bool takeOne(int& count) {
    if (count == 0) {
        return false;
    }
    --count;
    return true;
}

}  // namespace

bool FaultHooks::takeSaveConflict() {
    std::lock_guard lock(mutex_);
    return takeOne(saveConflicts_);
}

bool FaultHooks::takeClosedRoomConnection() {
    std::lock_guard lock(mutex_);
    return takeOne(closedRoomConnections_);
}

}  // namespace devserver
