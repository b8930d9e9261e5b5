#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "Session.h"

namespace velloro_cli {

// The command that the command line chose, with its arguments read: it runs on the signed-in
// session and returns the exit status (0, or 1 when the backend refused or failed).
using Command = std::function<int(Session&)>;

// Why a command-line value is no JSON value, or empty when it is one. Text is written as a JSON
// string, so that a mistyped number or list is never stored as text.
std::string notJsonValue(const std::string& text);

// The CLI11 check of a JSON value.
const CLI::Validator& jsonValueCheck();

}  // namespace velloro_cli
