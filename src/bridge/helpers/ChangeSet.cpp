/*
 * Copies property maps into a normalized form and works out what changed between two of them.
 * snapshotOf drops or replaces values that have no message form, and changeSet compares two maps
 * name by name, descending into arrays and objects. The comparison expects snapshots on both
 * sides, since it has no case of its own for NaN or for kinds that normalizing removes.
 */
#include "bridge/helpers/ChangeSet.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "bridge/helpers/FieldToBeRemoved.h"

namespace velloro {
namespace {

std::optional<Value> normalized(const Value& value);

Value normalizedArray(const ValueArray& elements) {
    ValueArray copy;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (auto element = normalized(elements[i])) {
            // Growing to the element's own index keeps positions: with elements 0 and 2 kept and 1
            // and 3 dropped, the copy has length 3 and a default Value at 1.
            copy.resize(i + 1);
            copy[i] = std::move(*element);
        }
    }
    return Value(std::move(copy));
}

// None where the value has no message form and so does not survive a snapshot.
std::optional<Value> normalized(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Absent:
        case Value::Kind::RemovalMarker:
            return std::nullopt;
        case Value::Kind::Null:
        case Value::Kind::Other:
            return Value::null();
        case Value::Kind::Number: {
            const double number = *value.number();
            // NaN has no integer form and reads back as 0; -0 goes out as the integer 0.
            return Value(std::isnan(number) || number == 0 ? 0.0 : number);
        }
        case Value::Kind::Array:
            return normalizedArray(*value.array());
        case Value::Kind::Object:
            return Value(snapshotOf(*value.object()));
        default:
            return value;
    }
}

// Identity as the comparison sees it. Arrays and objects of two snapshots are never the same
// object, and every snapshot makes its own dates.
bool identical(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) {
        return false;
    }
    switch (a.kind()) {
        case Value::Kind::Absent:
        case Value::Kind::Null:
            return true;
        case Value::Kind::Boolean:
            return *a.boolean() == *b.boolean();
        case Value::Kind::Number:
            return *a.number() == *b.number();
        case Value::Kind::Text:
            return *a.text() == *b.text();
        case Value::Kind::ByteArray:
            return a.sharedBytes() == b.sharedBytes();
        default:
            return false;
    }
}

std::optional<Value> change(const Value& before, const Value& after);

// Changes stay at their original index. From [1, 2, 3] to [1, 5], index 1 holds 5, index 2 the
// removal marker and index 0 a default Value.
ValueArray arrayChanges(const ValueArray& before, const ValueArray& after) {
    static const Value absent;
    const std::size_t length = std::max(before.size(), after.size());
    ValueArray changes;
    for (std::size_t i = 0; i < length; ++i) {
        const Value& was = i < before.size() ? before[i] : absent;
        const Value& is = i < after.size() ? after[i] : absent;
        if (auto changed = change(was, is)) {
            changes.resize(i + 1);
            changes[i] = std::move(*changed);
        }
    }
    return changes;
}

std::optional<Value> change(const Value& before, const Value& after) {
    if (identical(before, after)) {
        return std::nullopt;
    }
    // Comes after the identity check, so a value absent on both sides is no change rather than a
    // removal.
    if (after.isAbsent()) {
        return FieldToBeRemoved::value();
    }
    if (before.array() && after.array()) {
        ValueArray changes = arrayChanges(*before.array(), *after.array());
        // identical() is false for two arrays, so an empty result here is what shows that nothing
        // inside them changed.
        return changes.empty() ? std::nullopt : std::optional<Value>(std::move(changes));
    }
    if (before.object() && after.object()) {
        ValueMap changes = changeSet(*before.object(), *after.object());
        return changes.empty() ? std::nullopt : std::optional<Value>(std::move(changes));
    }
    // A new value, a changed simple value or a change of kind is sent whole.
    return after;
}

}  // namespace

std::optional<Value> snapshotValueOf(const Value& value) {
    return normalized(value);
}

// Searches nested arrays and objects too. A date makes change() report a difference even between
// equal snapshots.
bool holdsDate(const Value& value) {
    if (value.date()) {
        return true;
    }
    if (const ValueArray* elements = value.array()) {
        return std::any_of(elements->begin(), elements->end(),
                           [](const Value& element) { return holdsDate(element); });
    }
    if (const ValueMap* members = value.object()) {
        return std::any_of(members->begin(), members->end(),
                           [](const auto& entry) { return holdsDate(entry.second); });
    }
    return false;
}

ValueMap snapshotOf(const ValueMap& properties) {
    ValueMap copy;
    for (const auto& [name, value] : properties) {
        if (auto kept = normalized(value)) {
            copy.set(name, std::move(*kept));
        }
    }
    return copy;
}

// From {a: 1, b: 2} to {a: 1, c: 3} the result is c with 3 and b with the removal marker. It
// relies on get() giving an absent value for a missing name.
ValueMap changeSet(const ValueMap& before, const ValueMap& after) {
    ValueMap changes;
    const auto compare = [&](const std::string& name) {
        if (auto changed = change(before.get(name), after.get(name))) {
            changes.set(name, std::move(*changed));
        }
    };
    for (const auto& entry : after) {
        compare(entry.first);
    }
    for (const auto& entry : before) {
        // Names in both maps were compared in the first loop, so only the removed ones remain.
        if (!after.contains(entry.first)) {
            compare(entry.first);
        }
    }
    return changes;
}

}  // namespace velloro
