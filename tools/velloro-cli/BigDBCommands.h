#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Command.h"

namespace velloro_cli {

// The object database commands. Each prints one JSON line per object with "key", "version" and
// "properties", and returns the exit status. Values on the command line are JSON (a text in
// quotes); one that is no JSON is refused before signing in. Dates are {"$date": milliseconds},
// byte arrays {"$bytes": "hex"}.

// A value in the JSON form the commands print.
nlohmann::json valueToJson(const velloro::Value& value);

// load-my-object, save-my-object NAME=VALUE..., load TABLE KEY and
// range TABLE INDEX [--path V...] [--start V] [--stop V] [--limit N]: each sets `chosen` when
// the command line picks it.
void addBigDBCommands(CLI::App& app, Command& chosen);

}  // namespace velloro_cli
