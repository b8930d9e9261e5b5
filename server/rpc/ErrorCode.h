#pragma once

#include "bridge/generated/ErrorCodes.h"

namespace devserver {

// The error codes that the server answers with: the rows of the backend's error table that it
// sends (the client's error types are made from the same table).
enum class ErrorCode : int {
#define DEVSERVER_ERROR_CODE(CODE, NAME, SENDER, TEXT) VELLORO_IF_SENT(SENDER, NAME = CODE, )
    VELLORO_ERROR_CODES(DEVSERVER_ERROR_CODE)
#undef DEVSERVER_ERROR_CODE
};

}  // namespace devserver
