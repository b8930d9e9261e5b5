#pragma once

#include <string_view>

#include "bridge/Value.h"

namespace velloro {

// The marker that a change set holds under the name of a removed property or array element.
// On the wire it is a property or element that carries no value.
class FieldToBeRemoved {
  public:
    // The text form of the marker.
    static constexpr std::string_view kText = "[FieldToBeRemoved]";

    // The marker as a value of a change set.
    static Value value() { return Value::removalMarker(); }
    // True for the marker.
    static bool is(const Value& value) { return value.isRemovalMarker(); }
    // "[FieldToBeRemoved]".
    static std::string_view toString() { return kText; }
};

}  // namespace velloro
