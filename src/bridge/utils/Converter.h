#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/MessageTypes.h"

#include "bridge/Value.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/values.pb.h"

namespace velloro {

// Turns dynamic values into the API's value messages and back, and flat maps into key-value
// pairs and back. A number's stored type follows from its value alone, so that the backend keeps
// integers as integers of the smallest kind that fits.
class Converter {
  public:
    template <typename Element>
    using Repeated = google::protobuf::RepeatedPtrField<Element>;

    // The message of a value, or none for the absent value and the removal marker. In sparse mode
    // absent members of nested arrays and objects are left out; otherwise they are entries
    // without a value. A removal marker inside is always an entry without a value.
    static std::optional<messages::ValueObject> getValueObject(const Value& value, bool sparse);

    // The value of a message from the backend. Throws a VelloroError (code 0) for a value type the
    // client does not know, and for an array index far beyond the array's own entries, which
    // would only make a huge array of holes.
    static Value deserializeValueObject(const messages::ValueObject& message);

    // Index values: each converted in order without the sparse flag. The absent value and the
    // removal marker have no form here and go out as null.
    static Repeated<messages::ValueObject> toValueObjectArray(const std::vector<Value>& values);

    // An object to create (or the carrier of a change set): one property per key, in the object's
    // order, converted in sparse mode; absent values and removal markers give no value.
    static messages::NewBigDBObject toNewBigDBObject(const std::string& table,
                                                     const std::string& key,
                                                     const ValueMap& object);

    // A snapshot of an object in memory: one property per key that is not absent.
    static messages::BigDBObject toSparseBigDBObject(const std::string& key,
                                                     const std::string& version,
                                                     std::uint32_t creator, const ValueMap& object);

    // One pair per key, in the map's order, with the value's text form (see textForm).
    static Repeated<messages::KeyValuePair> toKeyValueArray(const ValueMap& map);

    // A map of texts from pairs in order; a later pair with the same key replaces the earlier
    // value.
    static ValueMap toKeyValueObject(const Repeated<messages::KeyValuePair>& pairs);
    // The same from the pairs an RPC callback receives.
    static ValueMap toKeyValueObject(messages::RepeatedView<messages::KeyValuePair> pairs);

    // The text form of a map value: a text as it is, a number in decimal (whole numbers without
    // a fraction), "true" or "false", "null", a date as its milliseconds, the removal marker as
    // "[FieldToBeRemoved]"; the other kinds have none and give the empty text.
    static std::string textForm(const Value& value);
};

}  // namespace velloro
