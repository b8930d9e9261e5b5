#pragma once

#include <string>

#include <google/protobuf/message.h>

namespace velloro {

// The backend reads no "unset" state for numbers, enums and booleans: the client writes every
// such field of every message, nested ones included, with its declared default (0, false, the
// first enum value, or NaN for a value's unused float and double) where the caller set nothing.
void completeScalarFields(google::protobuf::Message& message);

// The encoding of an API message under that rule; the message itself is left as it is.
std::string encodeApiMessage(const google::protobuf::Message& message);

// The body of a request: the encoded message, or the two bytes 0x08 0x00 (field 1 as the varint 0)
// where the encoding is empty, because the backend takes an empty body for no message at all.
std::string encodeRequestBody(const google::protobuf::Message& message);

}  // namespace velloro
