/*
 * Writes protobuf wire bytes straight into the caller's string, which is only ever appended to.
 * appendObject walks the stored bytes field by field with readVarint and skip, which move one
 * shared cursor, and copies the payload of each length-delimited field 12 out under field number
 * 3. Stored bytes that end early or carry another wire type raise StorageError, and by then part
 * of the object may already be in the output.
 */
#include "server/bigdb/EncodedObjects.h"

#include "server/storage/Database.h"

namespace devserver::encoded {
namespace {

// Field numbers and wire types of the messages written here.
constexpr int kObjectKey = 1;
constexpr int kObjectVersion = 2;
constexpr int kObjectProperties = 3;
constexpr int kObjectCreator = 4;
constexpr int kValueObjectProperties = 12;
constexpr int kVarint = 0;
constexpr int kFixed64 = 1;
constexpr int kLengthDelimited = 2;
constexpr int kFixed32 = 5;

// Seven bits go out per byte, lowest group first, with the high bit meaning that more follow: 300
// becomes 0xAC 0x02. Zero still writes one byte.
void appendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void appendTag(std::string& out, int number, int wireType) {
    // The wire type takes the low three bits, so field 3 with wire type 2 gives (3 << 3) | 2 = 26.
    appendVarint(out, (static_cast<std::uint64_t>(number) << 3) | static_cast<unsigned>(wireType));
}

[[noreturn]] void broken() {
    throw StorageError("a stored object's properties do not decode");
}

std::uint64_t readVarint(std::string_view bytes, std::size_t& at) {
    std::uint64_t value = 0;
    // Shifts run from 0 to 63, so a varint has at most ten bytes; one that still continues after
    // that is refused.
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size()) {
            broken();
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    broken();
}

void skip(std::string_view bytes, std::size_t& at, std::size_t count) {
    // Compared with what is left rather than as at + count, which could wrap around for a huge
    // stored length.
    if (count > bytes.size() - at) {
        broken();
    }
    at += count;
}

}  // namespace

void appendField(std::string& out, int number, std::string_view bytes) {
    appendTag(out, number, kLengthDelimited);
    appendVarint(out, bytes.size());
    out.append(bytes);
}

void appendObject(std::string& out, std::string_view key, std::string_view version,
                  std::string_view storedProperties, std::uint32_t creator) {
    appendField(out, kObjectKey, key);
    appendField(out, kObjectVersion, version);
    // The object value's own fields (its type and empty scalars) stay behind; each of its
    // properties becomes a property of the object, byte for byte.
    std::size_t at = 0;
    while (at < storedProperties.size()) {
        const std::uint64_t tag = readVarint(storedProperties, at);
        const int number = static_cast<int>(tag >> 3);
        switch (static_cast<int>(tag & 7)) {
            case kVarint:
                readVarint(storedProperties, at);
                break;
            case kFixed64:
                skip(storedProperties, at, 8);
                break;
            case kFixed32:
                skip(storedProperties, at, 4);
                break;
            case kLengthDelimited: {
                const std::uint64_t length = readVarint(storedProperties, at);
                const std::size_t start = at;
                skip(storedProperties, at, length);
                // skip has already proved that the payload lies within the bytes, so substr takes
                // its full length here.
                if (number == kValueObjectProperties) {
                    appendField(out, kObjectProperties, storedProperties.substr(start, length));
                }
                break;
            }
            default:
                broken();
        }
    }
    appendTag(out, kObjectCreator, kVarint);
    appendVarint(out, creator);
}

}  // namespace devserver::encoded
