/*
 * Splits a response body into token, status and message, and builds such bodies. parse moves one
 * offset forward, checks the remaining length before each read, and returns nothing if the body is
 * short or the status is above 1; build writes the same layout.
 */
#include "bridge/utils/ResponseFrame.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace velloro {

std::optional<ResponseFrame> ResponseFrame::parse(std::string_view body) {
    ResponseFrame frame;
    std::size_t at = 0;
    if (body.size() < 1) {
        return std::nullopt;
    }
    if (body[at++] != 0) {
        if (body.size() < at + 2) {
            return std::nullopt;
        }
        // The length is big-endian: 0x01 0x2C is 300. Where char is signed, a byte from 0x80 up
        // would turn negative without the casts and spoil the result.
        const std::size_t length =
            (static_cast<std::size_t>(static_cast<std::uint8_t>(body[at])) << 8) |
            static_cast<std::uint8_t>(body[at + 1]);
        at += 2;
        if (body.size() < at + length) {
            return std::nullopt;
        }
        frame.token = std::string(body.substr(at, length));
        at += length;
    }
    if (body.size() < at + 1) {
        return std::nullopt;
    }
    const auto status = static_cast<std::uint8_t>(body[at++]);
    if (status > 1) {
        return std::nullopt;
    }
    frame.isOutput = status == 1;
    frame.message = body.substr(at);
    return frame;
}

std::string ResponseFrame::build(const std::optional<std::string>& token, bool isOutput,
                                 std::string_view message) {
    std::string body;
    if (token) {
        // The length field has two bytes, so 65535 is the most it can carry.
        if (token->size() > 0xffff) {
            throw std::length_error("a token longer than 65535 bytes cannot be framed");
        }
        body.push_back(1);
        body.push_back(static_cast<char>((token->size() >> 8) & 0xff));
        body.push_back(static_cast<char>(token->size() & 0xff));
        body += *token;
    } else {
        body.push_back(0);
    }
    body.push_back(isOutput ? 1 : 0);
    body.append(message);
    return body;
}

}  // namespace velloro
