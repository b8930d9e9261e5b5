#pragma once

#include <optional>

#include "bridge/Value.h"

namespace velloro {

// The snapshot of a database object's properties: a deep copy normalised the way a round trip
// through the value messages normalises it. Absent properties and removal markers are dropped,
// array holes stay holes (trailing ones go), NaN becomes 0, instances of other classes become
// null, and byte arrays are shared rather than copied.
ValueMap snapshotOf(const ValueMap& properties);

// The snapshot of one property's value, by the same rules; none where the property would be
// dropped (absent, a removal marker).
std::optional<Value> snapshotValueOf(const Value& value);

// Whether a value holds a date at any depth (such a property never counts as unchanged).
bool holdsDate(const Value& value);

// What changed from `before` to `after` (both snapshots), shaped like the objects themselves: a
// removal marker for what went, nested change sets for objects and arrays that stayed objects
// and arrays, the whole new value for anything else. Dates never count as unchanged, and a byte
// array counts as unchanged only while it is the very same array.
ValueMap changeSet(const ValueMap& before, const ValueMap& after);

}  // namespace velloro
