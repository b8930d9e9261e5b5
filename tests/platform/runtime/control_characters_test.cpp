/*
 * Checks a table of strings against the function that looks for a control character anywhere in a
 * text, then probes the single-byte function just outside the control ranges.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/ControlCharacters.h"

namespace platform::runtime {
namespace {

TEST(ControlCharacters, TheBytesBelowSpaceAndDeleteAreControlsAndNothingElse) {
    const struct {
        // A std::string, because the NUL case has to carry its length of 1; built from a plain
        // literal it would be empty.
        std::string text;
        bool hasControl;
    } cases[] = {
        {"", false},
        {"plain words, with punctuation ~!", false},
        {" ", false},
        {"caf\xc3\xa9 \xe2\x82\xac", false},  // UTF-8 bytes from 0x80 up
        {std::string("\0", 1), true},
        {"tab\there", true},
        {"line\nbreak", true},
        {"\x1f", true},
        {"del\x7f", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasControlCharacter(c.text), c.hasControl) << c.text;
    }
    EXPECT_FALSE(isControlCharacter(0x20));
    EXPECT_FALSE(isControlCharacter(0x7e));
    EXPECT_FALSE(isControlCharacter(0x80));
}

}  // namespace
}  // namespace platform::runtime
