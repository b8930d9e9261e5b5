#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velloro {

// The backend's framing of an API answer: an optional replacement token (flag byte, 16-bit
// big-endian length, UTF-8 text), a status byte, then the encoded output (status 1) or error
// message (status 0) up to the end of the body.
struct ResponseFrame {
    // The replacement token when the flag byte is not 0; an empty text clears the token.
    std::optional<std::string> token;
    // True when an output message follows, false for an error message.
    bool isOutput = false;
    // The encoded message, a view into the parsed body.
    std::string_view message;

    // Empty for a body that ends inside the framing or has a status other than 0 or 1.
    static std::optional<ResponseFrame> parse(std::string_view body);
    // The framed body of a message, as a server answers.
    static std::string build(const std::optional<std::string>& token, bool isOutput,
                             std::string_view message);
};

}  // namespace velloro
