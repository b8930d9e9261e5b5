#pragma once

#include <stdexcept>
#include <string>

#include "server/rpc/ErrorCode.h"

namespace devserver {

// A database call that the server refuses, with the code the client receives. Thrown inside a
// call's transaction, it rolls everything back.
class BigDBRefusal : public std::runtime_error {
  public:
    BigDBRefusal(ErrorCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}

    ErrorCode code() const { return code_; }

  private:
    ErrorCode code_;
};

}  // namespace devserver
