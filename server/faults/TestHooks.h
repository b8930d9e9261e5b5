#pragma once

#include <string_view>

#include "server/faults/FaultHooks.h"
#include "server/http/HttpTypes.h"

namespace devserver {

// The fault hooks over HTTP, for the tests of other programs that run the devserver binary
// (--test-hooks; never on an address other than loopback). Each POST arms one fault, which the
// next event of its kind uses up:
//   POST /test-hooks/drop-connection             the next accepted HTTP connection is closed
//   POST /test-hooks/drop-answer                 the next API request is read and not answered
//   POST /test-hooks/fail-call?method=N&code=C&message=TEXT
//                                                the next call of method N answers that error
//   POST /test-hooks/delay-answer?ms=N           the next API answer goes out N ms late
//   POST /test-hooks/save-conflict               the next save meets a failed optimistic lock
//   POST /test-hooks/close-room-connection       the next room message ends its connection
class TestHooks {
  public:
    static constexpr std::string_view kPrefix = "/test-hooks/";

    explicit TestHooks(FaultHooks& faults) : faults_(faults) {}

    static bool handles(std::string_view path) { return path.starts_with(kPrefix); }
    ServerResponse handle(const ServerRequest& request);

  private:
    FaultHooks& faults_;
};

}  // namespace devserver
