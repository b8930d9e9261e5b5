/*
 * Implements a dynamic value, stored as a variant, and the insertion-ordered map that object
 * values hold. The map keeps its members in a vector for the order and an index from key to vector
 * position for the lookup. Both must change together: entries_[index_[key]] has to be the member
 * with that key.
 */
#include "bridge/Value.h"

namespace velloro {
namespace {

// Values that share one array are equal without a look at the bytes. Both pointers must be
// non-empty; the constructor from SharedBytes keeps to this by storing the null value in place of
// an empty pointer.
bool sameBytes(const SharedBytes& a, const SharedBytes& b) {
    return a == b || *a == *b;
}

}  // namespace

Value::Value(const char* text) {
    // Building a std::string from a null pointer is undefined behaviour, hence the check.
    if (text) {
        data_ = std::string(text);
    } else {
        data_ = detail::NullTag{};
    }
}

Value::Value(SharedBytes bytes) {
    if (bytes) {
        data_ = std::move(bytes);
    } else {
        data_ = detail::NullTag{};
    }
}

Value Value::null() {
    Value value;
    value.data_ = detail::NullTag{};
    return value;
}

Value Value::date(std::int64_t millisecondsSinceEpoch) {
    return Value(DateTime{millisecondsSinceEpoch});
}

Value Value::bytes(ByteArray bytes) {
    return Value(std::make_shared<ByteArray>(std::move(bytes)));
}

Value Value::removalMarker() {
    Value value;
    value.data_ = detail::RemovalMarkerTag{};
    return value;
}

const ByteArray* Value::bytes() const {
    const auto* held = std::get_if<SharedBytes>(&data_);
    return held ? held->get() : nullptr;
}

SharedBytes Value::sharedBytes() const {
    const auto* held = std::get_if<SharedBytes>(&data_);
    return held ? *held : nullptr;
}

const ValueArray* Value::array() const {
    const auto* held = std::get_if<detail::DeepBox<ValueArray>>(&data_);
    return held ? &held->get() : nullptr;
}

// The pointer leads into the box this value owns, so it must not be used after the value is
// destroyed or assigned another content.
ValueArray* Value::array() {
    auto* held = std::get_if<detail::DeepBox<ValueArray>>(&data_);
    return held ? &held->get() : nullptr;
}

const ValueMap* Value::object() const {
    const auto* held = std::get_if<detail::DeepBox<ValueMap>>(&data_);
    return held ? &held->get() : nullptr;
}

ValueMap* Value::object() {
    auto* held = std::get_if<detail::DeepBox<ValueMap>>(&data_);
    return held ? &held->get() : nullptr;
}

// The kinds are compared first, so inside the switch each accessor matches the kind held by both
// sides and its pointer can be dereferenced. Arrays and objects recurse through their elements.
bool Value::operator==(const Value& other) const {
    if (kind() != other.kind()) {
        return false;
    }
    switch (kind()) {
        case Kind::Absent:
        case Kind::Null:
        case Kind::RemovalMarker:
            return true;
        case Kind::Boolean:
            return *boolean() == *other.boolean();
        case Kind::Number:
            return *number() == *other.number();
        case Kind::Text:
            return *text() == *other.text();
        case Kind::Date:
            return *date() == *other.date();
        case Kind::ByteArray:
            return sameBytes(std::get<SharedBytes>(data_), std::get<SharedBytes>(other.data_));
        case Kind::Array:
            return *array() == *other.array();
        case Kind::Object:
            return *object() == *other.object();
        case Kind::Other:
            return std::get<detail::OtherObject>(data_).object ==
                   std::get<detail::OtherObject>(other.data_).object;
    }
    return false;
}

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

const Value& ValueMap::get(std::string_view key) const {
    // One shared absent value lets a miss return a reference that stays valid, unlike one to a
    // temporary.
    static const Value absent;
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? absent : entries_[found->second].second;
}

// The pointer goes into the entries vector: adding a key may reallocate it and removing one shifts
// it, so look the key up again after either.
Value* ValueMap::find(std::string_view key) {
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? nullptr : &entries_[found->second].second;
}

void ValueMap::set(std::string key, Value value) {
    // The key is copied into the index, not moved, because the new entry still needs it below. The
    // size before the insertion is the position that entry will get.
    const auto [position, added] = index_.try_emplace(key, entries_.size());
    if (added) {
        entries_.emplace_back(std::move(key), std::move(value));
    } else {
        entries_[position->second].second = std::move(value);
    }
}

std::optional<std::size_t> ValueMap::position(std::string_view key) const {
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

bool ValueMap::remove(std::string_view key) {
    const auto found = index_.find(std::string(key));
    if (found == index_.end()) {
        return false;
    }
    const std::size_t removed = found->second;
    index_.erase(found);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(removed));
    // Members behind the removed one have moved down by one, so their positions are rewritten.
    // Removing "a" from a, b, c leaves b at 0 and c at 1. The cost grows with the number of
    // members that follow.
    for (std::size_t i = removed; i < entries_.size(); ++i) {
        index_[entries_[i].first] = i;
    }
    return true;
}

bool ValueMap::operator==(const ValueMap& other) const {
    if (size() != other.size()) {
        return false;
    }
    for (const Entry& entry : entries_) {
        // With equal sizes and unique keys, finding every key in the other map proves the key sets
        // equal. The contains test is needed because get returns the absent value for a missing
        // key, which would equal a member stored as absent.
        if (!other.contains(entry.first) || !(other.get(entry.first) == entry.second)) {
            return false;
        }
    }
    return true;
}

}  // namespace velloro
