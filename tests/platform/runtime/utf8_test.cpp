#include "platform/runtime/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::runtime::isUtf8;

TEST(Utf8, WellFormedAndMalformedTexts) {
    struct Case {
        std::string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong in three bytes
        {"\xF0\x80\x80\xAF", false},  // overlong in four bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},  // a lead byte no code point uses
        {"\xC3", false},              // cut short
        {"a\xE2\x82", false},         // cut short at the end
        {"\x80", false},              // a lone continuation byte
        {"\xC3\x28", false},          // a continuation byte missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(isUtf8(c.text), c.wellFormed);
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.text.data());
        EXPECT_EQ(isUtf8(std::span(data, c.text.size())), c.wellFormed);
    }
}

}  // namespace
