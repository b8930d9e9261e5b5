/*
 * Turns text into percent-encoded form and back, and builds and reads form bodies on top of that.
 * formEncode and parseForm split at the separators "&" and "=" while these are still raw; names
 * and values are encoded or decoded one by one, so a separator inside a value survives the round
 * trip. The functions share no state and work byte by byte, without regard to the character set.
 */
#include "platform/runtime/UrlCodec.h"

namespace platform::runtime {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c)) {
            out.push_back(c);
        } else {
            // A plain char may be signed, and a negative value would index outside the digits. As
            // an unsigned byte, 0xE9 gives digits[14] and digits[9], so "%E9".
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0f]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two characters after the percent sign: "%4" has size 2, and 0 + 2 >=
            // 2 ends the decoding.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // "%2B" gives 2 * 16 + 11 = 43, a plus sign. It goes straight to the output, so the
            // plus rule below does not turn it into a space.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string formEncode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) {
            out.push_back('&');
        }
        out += percentEncode(name);
        out.push_back('=');
        out += percentEncode(value);
    }
    return out;
}

FormFields parseForm(std::string_view text) {
    FormFields fields;
    while (!text.empty()) {
        const std::size_t end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Doubled, leading or trailing ampersands leave empty pairs, as in "a=1&&b=2"; they add no
        // field.
        if (pair.empty()) {
            continue;
        }
        // Only the first equals sign splits: "a=b=c" is the name "a" with the value "b=c". Without
        // one, the whole pair is a name with an empty value.
        const std::size_t equals = pair.find('=');
        auto name = percentDecode(pair.substr(0, equals), true);
        auto value = percentDecode(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (name && value) {
            fields.emplace(std::move(*name), std::move(*value));
        }
    }
    return fields;
}

}  // namespace platform::runtime
