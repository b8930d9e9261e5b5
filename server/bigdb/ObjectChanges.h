#pragma once

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/values.pb.h"

namespace devserver {

// The stored form of values: a ValueObject that holds only the field its type names, arrays
// with their entries in index order, objects with one entry per name. Both operations throw
// BigDBRefusal for a value the client cannot have made (an unknown type, a negative index).
class ObjectChanges {
  public:
    using Properties = google::protobuf::RepeatedPtrField<velloro::messages::ObjectProperty>;

    // A whole value in stored form: entries without a value are holes or left out, and a later
    // entry for the same name or index replaces an earlier one.
    static velloro::messages::ValueObject stored(const velloro::messages::ValueObject& value);

    // An object (type OBJ) in stored form with these properties.
    static velloro::messages::ValueObject storedObject(const Properties& properties);

    // Applies a change set to a stored object, as a database object builds it: a property
    // without a value is removed; an object given where an object is stored, or an array where
    // an array is stored, holds only the changed members and is applied member by member (an
    // array element without a value is removed); anything else replaces what was there.
    static void apply(velloro::messages::ValueObject& object, const Properties& changes);
};

}  // namespace devserver
