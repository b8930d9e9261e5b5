/*
 * Turns typed values into byte strings whose plain bytewise order is the index order. ofObject and
 * ofValues both go through append, which checks each value's kind, encodes it and inverts it for a
 * descending property, so object keys and query prefixes agree byte for byte. upperBound then
 * gives the exclusive end of the keys that share a prefix. A value that does not fit its property
 * yields no key at all rather than a partial one.
 */
#include "server/bigdb/IndexKey.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace devserver {
namespace {

namespace messages = velloro::messages;

// The most significant byte goes first, so comparing bytes from the left gives the same order as
// comparing the unsigned integers.
void appendBigEndian(std::string& out, std::uint64_t bits) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
}

// Doubles ordered as numbers: positive ones with the sign bit set, negative ones inverted.
void appendNumber(std::string& out, double value) {
    if (std::isnan(value) || value == 0) {
        value = 0;  // NaN reads as 0, and -0 is 0
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // 1.0 (0x3FF0...) becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400F... and -2.0
    // (0xC000...) becomes 0x3FFF..., so the three sort as -2, -1, 1. Inverting all the bits is
    // what turns the larger magnitude of a negative number into the smaller key.
    appendBigEndian(out, (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63));
}

// Text bytes with 0x00 escaped as 0x00 0xFF and ended by 0x00 0x00, so a text sorts before every
// longer text that begins with it.
void appendText(std::string& out, const std::string& text) {
    for (const char c : text) {
        out.push_back(c);
        if (c == '\0') {
            // "a" is written as 61 00 00, and "a" followed by a zero byte as 61 00 FF 00 00. The
            // 0xFF keeps an inner zero from being read as the end of the text.
            out.push_back(static_cast<char>(0xFF));
        }
    }
    out.push_back('\0');
    out.push_back('\0');
}

// The numeric kinds share one double form, so an INT 5 and a DOUBLE 5.0 give the same key bytes.
std::optional<double> numberOf(const messages::ValueObject& value) {
    switch (value.value_type()) {
        case messages::INT:
            return value.int32();
        case messages::UINT:
            return value.u_int();
        case messages::LONG:
            return static_cast<double>(value.long_());
        case messages::FLOAT:
            return value.float_();
        case messages::DOUBLE:
            return value.double_();
        default:
            return std::nullopt;
    }
}

bool append(std::string& out, const IndexProperty& property, const messages::ValueObject& value) {
    // Encoded apart from the key so far, so that a descending property inverts its own bytes and
    // not those of earlier properties.
    std::string part;
    switch (property.type) {
        case IndexValueType::Text:
            if (value.value_type() != messages::STRING || !value.has_string()) {
                return false;
            }
            appendText(part, value.string());
            break;
        case IndexValueType::Number: {
            const auto number = numberOf(value);
            if (!number) {
                return false;
            }
            appendNumber(part, *number);
            break;
        }
        case IndexValueType::Boolean:
            if (value.value_type() != messages::BOOL) {
                return false;
            }
            part.push_back(value.bool_() ? '\1' : '\0');
            break;
        case IndexValueType::Date:
            if (value.value_type() != messages::DATETIME) {
                return false;
            }
            // Flipping the sign bit puts negative dates first: -1 becomes 0x7FFF...FF and 0
            // becomes 0x8000...00.
            appendBigEndian(
                part, static_cast<std::uint64_t>(value.date_time()) ^ (std::uint64_t{1} << 63));
            break;
    }
    if (property.descending) {
        for (char& c : part) {
            c = static_cast<char>(~c);
        }
    }
    out += part;
    return true;
}

const messages::ValueObject* findProperty(const messages::ValueObject& object,
                                          const std::string& name) {
    const messages::ValueObject* found = nullptr;
    for (const auto& property : object.object_properties()) {
        if (property.name() == name && property.has_value()) {
            // The search goes on after a match, so the last entry with the name and a value wins.
            found = &property.value();
        }
    }
    return found;
}

}  // namespace

std::optional<std::string> IndexKey::ofObject(const IndexConfig& index,
                                              const messages::ValueObject& properties) {
    std::string key;
    for (const IndexProperty& property : index.properties) {
        const auto* value = findProperty(properties, property.name);
        if (!value || !append(key, property, *value)) {
            return std::nullopt;
        }
    }
    return key;
}

std::optional<std::string> IndexKey::ofValues(const IndexConfig& index, const Values& values) {
    // Without this limit the loop below would index past the end of index.properties.
    if (values.size() > static_cast<int>(index.properties.size())) {
        return std::nullopt;
    }
    std::string key;
    for (int i = 0; i < values.size(); ++i) {
        if (!append(key, index.properties[i], values[i])) {
            return std::nullopt;
        }
    }
    return key;
}

std::optional<std::string> IndexKey::upperBound(const std::string& prefix) {
    std::string bound = prefix;
    // A trailing 0xFF cannot be raised, so it is dropped and the byte before it is raised instead:
    // 61 FF becomes 62, which is above every string that starts with 61 FF.
    while (!bound.empty() && static_cast<unsigned char>(bound.back()) == 0xFF) {
        bound.pop_back();
    }
    if (bound.empty()) {
        return std::nullopt;
    }
    bound.back() = static_cast<char>(static_cast<unsigned char>(bound.back()) + 1);
    return bound;
}

}  // namespace devserver
