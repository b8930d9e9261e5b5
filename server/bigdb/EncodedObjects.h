#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace devserver {

// Answers of the object database written straight from stored bytes. An object's properties are
// stored as their API encoding (every scalar field written, as the API writes its messages), so
// a range read copies them into the answer without decoding a single value.
namespace encoded {

// Appends an object as the API encodes a BigDBObject: its key, version, properties and creator.
// `storedProperties` is the API encoding of the object's properties as one object value.
void appendObject(std::string& out, std::string_view key, std::string_view version,
                  std::string_view storedProperties, std::uint32_t creator);

// Appends a length-delimited field (a string, bytes or a message) of the given number.
void appendField(std::string& out, int number, std::string_view bytes);

}  // namespace encoded
}  // namespace devserver
