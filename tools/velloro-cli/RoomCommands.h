#pragma once

#include <string>
#include <vector>

#include "Session.h"

namespace velloro_cli {

// join ROOM_ID ROOM_TYPE [--create] [--send TYPE[=TEXT]]... [--count N]
// Joins the room (creating it first with --create), sends the given messages, then prints every
// received message as one line, "TYPE\tVALUE\tVALUE...", until the server ends the link or N
// messages have arrived. Returns the exit status.
int joinRoom(Session& session, const std::vector<std::string>& args);

}  // namespace velloro_cli
