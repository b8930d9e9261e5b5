#pragma once

#include <cstddef>
#include <utility>

#include <google/protobuf/repeated_ptr_field.h>

#include "bridge/generated/MessageTypes.h"

namespace velloro::messages {

// The list that the RPC layer takes by value, as its headers declare it: protobuf's repeated
// field, held whole, so that it moves into an args message without copying an element.
template <typename Element>
class Repeated {
  public:
    using Field = google::protobuf::RepeatedPtrField<Element>;

    Repeated() = default;
    // Takes a field as it is: what builds one with protobuf's own type hands it on unchanged.
    Repeated(Field field) : field_(std::move(field)) {}

    Field& field() { return field_; }
    const Field& field() const { return field_; }

  private:
    Field field_;
};

// What a callback of the RPC layer receives of a repeated field of the output: the address of
// each element, valid while the callback runs.
template <typename Element>
RepeatedView<Element> viewOf(const google::protobuf::RepeatedPtrField<Element>& field) {
    return {field.data(), static_cast<std::size_t>(field.size())};
}

}  // namespace velloro::messages
