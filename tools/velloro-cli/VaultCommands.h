#pragma once

#include <CLI/CLI.hpp>

#include "Command.h"

namespace velloro_cli {

// The payment vault commands: vault, vault credit N REASON, vault debit N REASON,
// vault buy KEY..., vault consume ID..., vault history [--limit N]. Each change prints the
// vault after it as {"coins": N, "items": [...]}; history prints one JSON line per entry,
// newest first. Each sets `chosen` when the command line picks it.
void addVaultCommands(CLI::App& app, Command& chosen);

}  // namespace velloro_cli
