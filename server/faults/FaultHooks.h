#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devserver {

// An error that a test asks the server to answer instead of running the method.
struct ForcedError {
    int code = 0;
    std::string message;
};

// Faults that tests inject to reach the hard cases of a client. Safe to call from any thread;
// each fault is used up by the event it spoils.
class FaultHooks {
  public:
    // The next accepted HTTP connection is closed before anything is read.
    void dropNextConnection();
    // The next HTTP request is read in full and its connection closed without an answer.
    void dropNextResponse();
    // The next call of the method is answered with this error message instead of being run.
    void failNextCall(int method, int code, std::string message);
    // The next HTTP answer goes out this many milliseconds late.
    void delayNextResponse(double ms);
    // The next save of object changes applies nothing and answers as an optimistic lock that
    // failed (no versions), as if someone else had saved first.
    void conflictNextSave();
    // The next message that a joined room connection sends ends that connection instead.
    void closeNextRoomConnection();

    // For the server: uses up one fault of the kind, when one is waiting.
    bool takeDroppedConnection();
    bool takeDroppedResponse();
    std::optional<ForcedError> takeForcedError(int method);
    std::optional<double> takeDelayedResponse();
    bool takeSaveConflict();
    bool takeClosedRoomConnection();

  private:
    std::mutex mutex_;
    int droppedConnections_ = 0;
    int droppedResponses_ = 0;
    std::deque<double> delays_;
    int saveConflicts_ = 0;
    int closedRoomConnections_ = 0;
    std::map<int, std::deque<ForcedError>> forcedErrors_;
};

}  // namespace devserver
