/*
 * Turns spaced hex text into byte vectors and back and joins two vectors, so that tests can spell
 * out wire data by hand and print it legibly when a comparison fails.
 */
#pragma once

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

#include "bridge/Message.h"

namespace realtime_test {

// Bytes written as hex pairs separated by blanks: "C4 68 61".
inline velloro::MessageBytes hex(std::string_view text) {
    velloro::MessageBytes bytes;
    std::istringstream in{std::string(text)};
    std::string pair;
    while (in >> pair) {
        // std::stoul throws on a token that does not begin with a hex number; the cast keeps only
        // the low eight bits.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

// Bytes as hex pairs, for readable failure messages.
inline std::string hexOf(const velloro::MessageBytes& bytes) {
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i == 0 ? "" : " ") << std::uppercase << std::hex << std::setw(2)
            << std::setfill('0') << static_cast<int>(bytes[i]);
    }
    return out.str();
}

inline velloro::MessageBytes concat(velloro::MessageBytes a, const velloro::MessageBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace realtime_test
