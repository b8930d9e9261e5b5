#pragma once

#include <string_view>

#include "bridge/Arg.h"

namespace velloro {

// An object that the static entry point reaches by a dotted path: it names its members and
// calls its methods by name with the caller's arguments in the caller's positions.
class Forwardable {
  public:
    virtual ~Forwardable() = default;
    // The member of that name, or nullptr.
    virtual Forwardable* member(std::string_view name) = 0;
    // Calls the method of that name; arguments past the caller's take the method's defaults.
    // Throws a VelloroError (code 1) for an unknown method or too many arguments.
    virtual void invoke(std::string_view method, const Args& args) = 0;
};

// The i-th argument, or absent where the caller passed fewer.
inline const Arg& argAt(const Args& args, std::size_t i) {
    static const Arg absent;
    return i < args.size() ? args[i] : absent;
}

// Throws a VelloroError (code 1) when more than `declared` arguments came.
void checkArgCount(std::string_view method, const Args& args, std::size_t declared);

}  // namespace velloro
