#include "bridge/generated/ApiEncoding.h"

#include <memory>

#include <google/protobuf/descriptor.h>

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

std::string encodeApiMessage(const Message& message) {
    const std::unique_ptr<Message> complete(message.New());
    complete->CopyFrom(message);
    completeScalarFields(*complete);
    return complete->SerializeAsString();
}

std::string encodeRequestBody(const Message& message) {
    std::string body = encodeApiMessage(message);
    if (body.empty()) {
        body = std::string("\x08\x00", 2);
    }
    return body;
}

}  // namespace velloro
