#pragma once

#include <optional>
#include <string>

#include <google/protobuf/repeated_field.h>

#include "bridge/generated/messages/values.pb.h"
#include "server/base/BigDBConfig.h"

namespace devserver {

// Index values as byte strings that sort, compared bytewise, in the index's order: each
// property's value in an order-preserving form that no other value's form begins with, its bytes
// inverted for a descending property. A list of fewer values than the index has properties is a
// prefix of the keys of every object that starts with those values.
class IndexKey {
  public:
    using Values = google::protobuf::RepeatedPtrField<velloro::messages::ValueObject>;

    // The key of an object for the index, from its top-level properties; none when the object
    // lacks one of the index's properties or holds a value of another kind there.
    static std::optional<std::string> ofObject(const IndexConfig& index,
                                               const velloro::messages::ValueObject& properties);

    // The key prefix of query values; none when there are more values than properties or a value
    // is not of its property's kind.
    static std::optional<std::string> ofValues(const IndexConfig& index, const Values& values);

    // The smallest byte string above every key that begins with `prefix`; none when there is no
    // such string (an empty prefix, or one of all 0xFF bytes).
    static std::optional<std::string> upperBound(const std::string& prefix);
};

}  // namespace devserver
