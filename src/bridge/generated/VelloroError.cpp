#include "bridge/generated/VelloroError.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/generated/ErrorCodes.h"

namespace velloro {

// A code without a row leaves type_ null while code_ keeps the number: 53 gives 53 from code() and
// GeneralError from type(). identifier_ stays empty, which marks an ordinary error.
VelloroError::VelloroError(std::string message, int code)
    : message_(std::move(message)), code_(code), type_(typeForCode(code)) {}

VelloroError VelloroError::plain(std::string message, int code) {
    VelloroError error(std::move(message), code);
    // The typed constructor has already set the type from the code, so it is cleared here:
    // plain(text, 33) keeps code 33 but has the type GeneralError, not StaleVersion.
    error.type_ = nullptr;
    return error;
}

// Must not call typeForCode: it runs while that function's static list is being built, and
// entering it again from there would be undefined behaviour. type_ therefore keeps its null
// default, which is why a constant's own type is GeneralError.
VelloroError::VelloroError(TypeConstantTag, int code, std::string_view identifier,
                           std::string message)
    : message_(std::move(message)), code_(code), identifier_(identifier) {}

// Null is resolved on reading, so an unknown code, a plain error and a type constant alike give a
// valid reference.
const VelloroError& VelloroError::type() const {
    return type_ ? *type_ : GeneralError();
}

// Reads the identifier of the type, not of this object. Called on the StaleVersion constant
// itself, it gives "GeneralError".
std::string_view VelloroError::typeName() const {
    return type().identifier_;
}

// The thrown copy has the static type of *this, here VelloroError. A derived class has to override
// this method, or its extra fields would be cut off.
void VelloroError::raise() const {
    throw *this;
}

bool operator==(const VelloroError& a, const VelloroError& b) {
    // An ordinary error has an empty identifier and so never equals a constant, even one with its
    // own code: compare error.type(), not error. Matching identifiers rather than addresses lets a
    // copied constant still be equal.
    if (a.isTypeConstant() || b.isTypeConstant()) {
        return a.identifier_ == b.identifier_;
    }
    // Two ordinary errors with the same text and code still differ.
    return &a == &b;
}

const VelloroError* VelloroError::typeForCode(int code) {
    // Made once, on first use, before any error can refer to them; never changed afterwards.
    static const std::vector<VelloroError> constants = [] {
        std::vector<VelloroError> made;
        made.reserve(errors::kErrorRows.size());
        for (const errors::ErrorRow& row : errors::kErrorRows) {
            made.push_back(
                VelloroError(TypeConstantTag{}, row.code, row.name, std::string(row.text)));
        }
        return made;
    }();
    const auto found =
        std::find_if(constants.begin(), constants.end(),
                     [code](const VelloroError& constant) { return constant.code_ == code; });
    return found == constants.end() ? nullptr : &*found;
}

// Dereferences without a check, so the code must have a row in kTypeRows.
const VelloroError& VelloroError::typeConstant(int code) {
    return *typeForCode(code);
}

void deliverError(const VelloroError& error, const ErrorCallback& onError) {
    if (onError) {
        onError(error);
        return;
    }
    error.raise();
}

// One accessor per row of the table; a row without its declaration in the header fails to build.
#define VELLORO_DEFINE_ERROR_TYPE(CODE, NAME, SENDER, TEXT) \
    const VelloroError& VelloroError::NAME() {              \
        return typeConstant(CODE);                          \
    }
VELLORO_ERROR_CODES(VELLORO_DEFINE_ERROR_TYPE)
#undef VELLORO_DEFINE_ERROR_TYPE

}  // namespace velloro
