#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/UrlCodec.h"

namespace devserver {

// The address and form encodings come from the runtime.
using platform::runtime::FormFields;
using platform::runtime::parseForm;
using platform::runtime::percentDecode;
using platform::runtime::percentEncode;

// The path and the query of a request target.
struct Target {
    std::string_view path;
    std::string_view query;
};
Target splitTarget(std::string_view target);

}  // namespace devserver
