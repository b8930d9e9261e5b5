#include "bridge/generated/ApiEncoding.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

namespace velloro {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

void setToDefault(Message& message, const Reflection& reflection, const FieldDescriptor& field) {
    switch (field.cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            reflection.SetInt32(&message, &field, field.default_value_int32());
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            reflection.SetInt64(&message, &field, field.default_value_int64());
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            reflection.SetUInt32(&message, &field, field.default_value_uint32());
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            reflection.SetUInt64(&message, &field, field.default_value_uint64());
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            reflection.SetFloat(&message, &field, field.default_value_float());
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            reflection.SetDouble(&message, &field, field.default_value_double());
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            reflection.SetBool(&message, &field, field.default_value_bool());
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            reflection.SetEnum(&message, &field, field.default_value_enum());
            break;
        case FieldDescriptor::CPPTYPE_STRING:
        case FieldDescriptor::CPPTYPE_MESSAGE:
            break;  // texts, bytes and messages are written only when they hold a value
    }
}

}  // namespace

void completeScalarFields(Message& message) {
    const auto* descriptor = message.GetDescriptor();
    const auto* reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor& field = *descriptor->field(i);
        const bool nested = field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
        if (field.is_repeated()) {
            if (nested) {
                const int size = reflection->FieldSize(message, &field);
                for (int j = 0; j < size; ++j) {
                    completeScalarFields(*reflection->MutableRepeatedMessage(&message, &field, j));
                }
            }
        } else if (nested) {
            if (reflection->HasField(message, &field)) {
                completeScalarFields(*reflection->MutableMessage(&message, &field));
            }
        } else if (!reflection->HasField(message, &field)) {
            setToDefault(message, *reflection, field);
        }
    }
}

namespace {

using google::protobuf::Descriptor;

// What the encoder needs to know of one message type, worked out once per type: for every field
// number whether it is a nested message (and of which type) or a single number, enum or boolean
// that must always be written, with the bytes that write it at its default.
struct EncodingPlan {
    struct Default {
        int number = 0;
        // Where its encoding begins in allDefaults.
        std::size_t offset = 0;
    };
    // Nested message types by field number (none for other fields).
    std::vector<const EncodingPlan*> nested;
    // Single scalar fields in ascending field number; the last entry only marks the end.
    std::vector<Default> defaults;
    // The default encodings of those fields one after another, so that a run of missing fields
    // is written in one go.
    std::string allDefaults;
    // Whether a field number is one of the defaults (by field number).
    std::vector<bool> isDefaulted;
};

class EncodingPlans {
  public:
    const EncodingPlan& of(const Descriptor* descriptor) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return build(descriptor);
    }

  private:
    // Fills the plan of a type and of every type it reaches; a type that reaches itself finds
    // its plan already in the map.
    const EncodingPlan& build(const Descriptor* descriptor) {
        if (const auto found = plans_.find(descriptor); found != plans_.end()) {
            return *found->second;
        }
        EncodingPlan& plan =
            *plans_.emplace(descriptor, std::make_unique<EncodingPlan>()).first->second;
        int highest = 0;
        for (int i = 0; i < descriptor->field_count(); ++i) {
            highest = std::max(highest, descriptor->field(i)->number());
        }
        plan.nested.assign(static_cast<std::size_t>(highest) + 1, nullptr);
        plan.isDefaulted.assign(static_cast<std::size_t>(highest) + 1, false);
        std::vector<std::pair<int, std::string>> encodings;
        const Message* prototype =
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
        if (prototype == nullptr) {
            prototype = factory_.GetPrototype(descriptor);
        }
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const FieldDescriptor& field = *descriptor->field(i);
            const auto number = static_cast<std::size_t>(field.number());
            if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                plan.nested[number] = &build(field.message_type());
            } else if (!field.is_repeated() &&
                       field.cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
                const std::unique_ptr<Message> alone(prototype->New());
                setToDefault(*alone, *alone->GetReflection(), field);
                encodings.emplace_back(field.number(), alone->SerializeAsString());
                plan.isDefaulted[number] = true;
            }
        }
        std::sort(encodings.begin(), encodings.end());
        for (const auto& [fieldNumber, bytes] : encodings) {
            plan.defaults.push_back({fieldNumber, plan.allDefaults.size()});
            plan.allDefaults += bytes;
        }
        plan.defaults.push_back({std::numeric_limits<int>::max(), plan.allDefaults.size()});
        return plan;
    }

    std::mutex mutex_;
    google::protobuf::DynamicMessageFactory factory_;
    std::map<const Descriptor*, std::unique_ptr<EncodingPlan>> plans_;
};

const EncodingPlan& planOf(const Descriptor* descriptor) {
    // Each thread remembers the plans it used, so that only a type's first use takes the lock.
    static EncodingPlans plans;
    thread_local std::map<const Descriptor*, const EncodingPlan*> known;
    if (const auto found = known.find(descriptor); found != known.end()) {
        return *found->second;
    }
    const EncodingPlan& plan = plans.of(descriptor);
    known.emplace(descriptor, &plan);
    return plan;
}

bool readVarint(const char*& at, const char* end, std::uint64_t& value) {
    if (at < end && (static_cast<std::uint8_t>(*at) & 0x80) == 0) {
        value = static_cast<std::uint8_t>(*at++);
        return true;
    }
    value = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

std::size_t varintInto(char* out, std::uint64_t value) {
    std::size_t size = 0;
    while (value >= 0x80) {
        out[size++] = static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    out[size++] = static_cast<char>(value);
    return size;
}

void writeVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Copies an encoded message of the plan's type to out, adding each single scalar field that is
// not there at its default, in field-number order where the encoding is in that order (as the
// generated encoder writes it), and nested messages completed the same way. False when the
// bytes are not a message this encoder reads (a group), which the caller then encodes the slow
// way.
bool complete(const EncodingPlan& plan, const char* at, const char* end, std::string& out) {
    // Fields are copied in runs: `copied` is where the bytes not yet copied begin.
    const char* copied = at;
    const auto copyUpTo = [&](const char* to) {
        out.append(copied, static_cast<std::size_t>(to - copied));
        copied = to;
    };
    // Defaults before nextDefault are written or were present.
    std::size_t nextDefault = 0;
    const std::size_t defaultCount = plan.defaults.size() - 1;
    const auto writeDefaults = [&](std::size_t from, std::size_t to) {
        out.append(plan.allDefaults, plan.defaults[from].offset,
                   plan.defaults[to].offset - plan.defaults[from].offset);
    };
    std::uint64_t previous = 0;
    while (at < end) {
        const char* const fieldStart = at;
        std::uint64_t tag = 0;
        if (!readVarint(at, end, tag)) {
            return false;
        }
        const std::uint64_t number = tag >> 3;
        const bool known = number < plan.nested.size();
        // The missing fields numbered below this one go before it. A field out of order ends
        // the merge there: what is still missing goes at the end.
        if (known && number >= previous) {
            previous = number;
            std::size_t missingEnd = nextDefault;
            while (missingEnd < defaultCount &&
                   static_cast<std::uint64_t>(plan.defaults[missingEnd].number) < number) {
                ++missingEnd;
            }
            if (missingEnd > nextDefault) {
                copyUpTo(fieldStart);
                writeDefaults(nextDefault, missingEnd);
            }
            nextDefault = missingEnd;
            if (nextDefault < defaultCount &&
                static_cast<std::uint64_t>(plan.defaults[nextDefault].number) == number) {
                ++nextDefault;
            }
        }
        std::uint64_t skip = 0;
        switch (tag & 7) {
            case 0: {
                std::uint64_t ignored = 0;
                if (!readVarint(at, end, ignored)) {
                    return false;
                }
                break;
            }
            case 1:
                skip = 8;
                break;
            case 5:
                skip = 4;
                break;
            case 2: {
                std::uint64_t length = 0;
                if (!readVarint(at, end, length) || length > static_cast<std::uint64_t>(end - at)) {
                    return false;
                }
                const EncodingPlan* nested = known ? plan.nested[number] : nullptr;
                if (nested == nullptr) {
                    skip = length;
                    break;
                }
                // The tag, then the completed message behind its new length. The length is
                // written once the message is: one byte is set aside for it, and a longer
                // length moves the message up.
                copyUpTo(fieldStart);
                writeVarint(out, tag);
                const std::size_t lengthAt = out.size();
                out.push_back(0);
                if (!complete(*nested, at, at + length, out)) {
                    return false;
                }
                const std::size_t innerSize = out.size() - lengthAt - 1;
                char lengthBytes[10];
                const std::size_t lengthSize = varintInto(lengthBytes, innerSize);
                if (lengthSize > 1) {
                    out.insert(lengthAt + 1, lengthSize - 1, '\0');
                }
                std::copy(lengthBytes, lengthBytes + lengthSize,
                          out.begin() + static_cast<std::ptrdiff_t>(lengthAt));
                at += length;
                copied = at;
                continue;
            }
            default:
                return false;
        }
        if (skip > static_cast<std::uint64_t>(end - at)) {
            return false;
        }
        at += skip;
    }
    copyUpTo(end);
    writeDefaults(nextDefault, defaultCount);
    return true;
}

}  // namespace

std::string encodeApiMessage(const Message& message) {
    // The generated encoder writes what is set; the plan adds the defaults to those bytes, with
    // no copy of the message and no walk of its fields.
    const std::string set = message.SerializeAsString();
    std::string out;
    out.reserve(set.size() * 2 + 64);
    if (complete(planOf(message.GetDescriptor()), set.data(), set.data() + set.size(), out)) {
        return out;
    }
    const std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    completeScalarFields(*copy);
    return copy->SerializeAsString();
}

std::string encodeRequestBody(const Message& message) {
    std::string body = encodeApiMessage(message);
    if (body.empty()) {
        body = std::string("\x08\x00", 2);
    }
    return body;
}

}  // namespace velloro
