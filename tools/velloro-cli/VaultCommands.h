#pragma once

#include <string>
#include <vector>

#include "Session.h"

namespace velloro_cli {

// The payment vault commands: vault, vault credit N REASON, vault debit N REASON,
// vault buy KEY..., vault consume ID..., vault history [--limit N]. Each change prints the
// vault after it as {"coins": N, "items": [...]}; history prints one JSON line per entry,
// newest first. Returns the exit status.
int vault(Session& session, const std::vector<std::string>& args);

}  // namespace velloro_cli
