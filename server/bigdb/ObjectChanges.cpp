/*
 * Normalises client values into their stored form and merges change sets into stored objects.
 * stored and storedObject call each other down through nested values, copying just the field that
 * each type names. apply and merged recurse in the same way over what is already stored, and fall
 * back to stored where old and new are not both objects or both arrays. Members keeps object
 * properties unique by name, and the Elements map keeps array entries unique and sorted by index.
 * Refusals leave as BigDBRefusal exceptions.
 */
#include "server/bigdb/ObjectChanges.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/bigdb/BigDBRefusal.h"

namespace devserver {
namespace {

namespace messages = velloro::messages;
using messages::ValueObject;

// A closed enumeration keeps a number it does not know among the unknown fields.
bool hasUnknownType(const ValueObject& value) {
    const auto& unknown = value.GetReflection()->GetUnknownFields(value);
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() == ValueObject::kValueTypeFieldNumber) {
            return true;
        }
    }
    return false;
}

void checkIndex(int index) {
    if (index < 0) {
        throw BigDBRefusal(ErrorCode::ArgumentOutOfRange, "An array index is negative");
    }
}

// Named members in their order, for applying changes by name.
class Members {
  public:
    // Entries without a value are dropped, and a repeated name keeps its first position with its
    // last value.
    explicit Members(const ObjectChanges::Properties& properties) {
        for (const auto& property : properties) {
            if (property.has_value()) {
                set(property.name(), property.value());
            }
        }
    }

    // Gives null both for a name that was never set and for one that was removed. The pointer goes
    // into entries_, so a later set or remove can invalidate it or change what it shows.
    const ValueObject* find(const std::string& name) const {
        const auto found = positions_.find(name);
        return found == positions_.end() || !entries_[found->second].second
                   ? nullptr
                   : &*entries_[found->second].second;
    }
    // A name that was removed and is set again returns to its old place, because its position is
    // still recorded: with a and b, removing and then setting a still writes a before b.
    void set(const std::string& name, ValueObject value) {
        const auto [found, added] = positions_.try_emplace(name, entries_.size());
        if (added) {
            entries_.emplace_back(name, std::move(value));
        } else {
            entries_[found->second].second = std::move(value);
        }
    }
    void remove(const std::string& name) {
        const auto found = positions_.find(name);
        if (found != positions_.end()) {
            entries_[found->second].second.reset();
        }
    }
    // Moves the values out, so the members must not be read after this call.
    void writeTo(ObjectChanges::Properties& properties) {
        properties.Clear();
        for (auto& [name, value] : entries_) {
            if (value) {
                auto* property = properties.Add();
                property->set_name(name);
                *property->mutable_value() = std::move(*value);
            }
        }
    }

  private:
    // An entry is never erased, since that would shift the numbers held in positions_; a removed
    // member stays as an empty optional that writeTo passes over.
    std::vector<std::pair<std::string, std::optional<ValueObject>>> entries_;
    std::unordered_map<std::string, std::size_t> positions_;
};

using Elements = std::map<int, ValueObject>;

// The map sorts the entries by index and lets a later entry for an index replace an earlier one.
Elements elementsOf(const ValueObject& array) {
    Elements elements;
    for (const auto& entry : array.array_properties()) {
        if (entry.has_value()) {
            elements[entry.index()] = entry.value();
        }
    }
    return elements;
}

void writeElements(ValueObject& array, Elements elements) {
    array.clear_array_properties();
    for (auto& [index, value] : elements) {
        auto* entry = array.add_array_properties();
        entry->set_index(index);
        *entry->mutable_value() = std::move(value);
    }
}

// Declared ahead because applyToArray and merged call each other for nested arrays.
ValueObject merged(const ValueObject* stored, const ValueObject& change);

// Removing an element leaves a hole and shifts nothing: with elements 0, 1 and 2 stored, a change
// that has no value at 1 and a value at 5 leaves 0, 2 and 5.
void applyToArray(ValueObject& array, const ValueObject& change) {
    Elements elements = elementsOf(array);
    for (const auto& entry : change.array_properties()) {
        checkIndex(entry.index());
        if (!entry.has_value()) {
            elements.erase(entry.index());
            continue;
        }
        const auto found = elements.find(entry.index());
        // merged returns a new value built from a copy of the old element, so the old one can be
        // read here and then overwritten.
        elements[entry.index()] =
            merged(found == elements.end() ? nullptr : &found->second, entry.value());
    }
    writeElements(array, std::move(elements));
}

// With b stored as {c: 2, d: 3}, a change of b to {c: 5} gives {c: 5, d: 3}. If b were stored as a
// number or an array, the result would be just {c: 5}.
ValueObject merged(const ValueObject* stored, const ValueObject& change) {
    if (stored && stored->value_type() == messages::OBJ && change.value_type() == messages::OBJ) {
        ValueObject object = *stored;
        ObjectChanges::apply(object, change.object_properties());
        return object;
    }
    if (stored && stored->value_type() == messages::ARRAY &&
        change.value_type() == messages::ARRAY) {
        ValueObject array = *stored;
        applyToArray(array, change);
        return array;
    }
    // Nothing to merge with, so the change is taken whole; stored also strips its entries without
    // a value, which have nothing to remove here.
    return ObjectChanges::stored(change);
}

}  // namespace

ValueObject ObjectChanges::stored(const ValueObject& value) {
    // Must come before value_type() is read, because the getter returns a known type even when the
    // number sent was not one.
    if (hasUnknownType(value)) {
        throw BigDBRefusal(ErrorCode::InvalidMessageFormat, "A value has an unknown type");
    }
    ValueObject out;
    out.set_value_type(value.value_type());
    switch (value.value_type()) {
        case messages::STRING:
            // A string without content stays unset, which keeps it apart from an empty text;
            // IndexKey, for one, gives no key for the unset form. The numeric and boolean cases
            // set their field even when it is zero.
            if (value.has_string()) {
                out.set_string(value.string());
            }
            break;
        case messages::INT:
            out.set_int32(value.int32());
            break;
        case messages::UINT:
            out.set_u_int(value.u_int());
            break;
        case messages::LONG:
            out.set_long_(value.long_());
            break;
        case messages::BOOL:
            out.set_bool_(value.bool_());
            break;
        case messages::FLOAT:
            out.set_float_(value.float_());
            break;
        case messages::DOUBLE:
            out.set_double_(value.double_());
            break;
        case messages::BYTEARRAY:
            if (value.has_byte_array()) {
                out.set_byte_array(value.byte_array());
            }
            break;
        case messages::DATETIME:
            out.set_date_time(value.date_time());
            break;
        case messages::ARRAY: {
            Elements elements;
            for (const auto& entry : value.array_properties()) {
                // Checked before the value is looked at, so a negative index is refused even on an
                // entry that would be left out.
                checkIndex(entry.index());
                if (entry.has_value()) {
                    elements[entry.index()] = stored(entry.value());
                }
            }
            writeElements(out, std::move(elements));
            break;
        }
        case messages::OBJ:
            out = storedObject(value.object_properties());
            break;
    }
    return out;
}

ValueObject ObjectChanges::storedObject(const Properties& properties) {
    ValueObject object;
    object.set_value_type(messages::OBJ);
    Members members(Properties{});
    for (const auto& property : properties) {
        if (property.has_value()) {
            // Each value is converted before a later one of the same name can replace it, so a bad
            // value is refused even if it would not have been kept.
            members.set(property.name(), stored(property.value()));
        }
    }
    members.writeTo(*object.mutable_object_properties());
    return object;
}

// The changes are made on a copy in members and written back at the end, so a refusal part of the
// way through leaves the object as it was.
void ObjectChanges::apply(ValueObject& object, const Properties& changes) {
    Members members(object.object_properties());
    for (const auto& change : changes) {
        if (!change.has_value()) {
            members.remove(change.name());
        } else {
            // find sees the effect of earlier changes in the same set, so two changes to one name
            // build on each other. merged finishes its own value before set touches the entry that
            // find pointed to.
            members.set(change.name(), merged(members.find(change.name()), change.value()));
        }
    }
    members.writeTo(*object.mutable_object_properties());
}

}  // namespace devserver
