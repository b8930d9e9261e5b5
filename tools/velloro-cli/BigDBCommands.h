#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Session.h"

namespace velloro_cli {

// The object database commands. Each prints one JSON line per object with "key", "version" and
// "properties", and returns the exit status. Values on the command line are JSON; a text that
// is no JSON is taken as a plain text. Dates are {"$date": milliseconds}, byte arrays
// {"$bytes": "hex"}.

// A value in the JSON form the commands print.
nlohmann::json valueToJson(const velloro::Value& value);

// load-my-object
int loadMyObject(Session& session, const std::vector<std::string>& args);
// save-my-object NAME=VALUE...
int saveMyObject(Session& session, const std::vector<std::string>& args);
// load TABLE KEY
int loadObject(Session& session, const std::vector<std::string>& args);
// range TABLE INDEX [--path V...] [--start V] [--stop V] [--limit N]
int loadRange(Session& session, const std::vector<std::string>& args);

}  // namespace velloro_cli
