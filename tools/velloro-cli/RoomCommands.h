#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <velloro/velloro.h>

#include "Command.h"

namespace velloro_cli {

// join ROOM_ID ROOM_TYPE [--create] [--send TYPE[=TEXT]]... [--count N]
// Joins the room (creating it first with --create) and prints every received message as one JSON
// line, {"type": ..., "values": [...]}. Each line read from standard input is sent as a message:
// "TYPE VALUE...", the values written as JSON (numbers, texts in quotes, true/false, and byte
// arrays as lists of numbers 0 to 255). --send messages go out right after the join. It ends
// when the server ends the link, N messages have arrived, or standard input ends. Sets `chosen`
// when the command line picks it.
void addRoomCommands(CLI::App& app, Command& chosen);

// A message as its JSON line, and back; nothing with `error` set for a line that is no message.
nlohmann::json messageToJson(const velloro::Message& message);
std::optional<velloro::Message> messageFromLine(const std::string& line, std::string& error);

}  // namespace velloro_cli
