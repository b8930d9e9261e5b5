/*
 * Checks with a table that escapeHtml() replaces angle brackets, ampersands and both kinds of
 * quote, and passes other bytes through unchanged.
 */
#include "platform/runtime/HtmlText.h"

#include <gtest/gtest.h>

namespace platform::runtime {
namespace {

TEST(HtmlText, EscapesWhatCouldOpenMarkupOrLeaveAnAttribute) {
    // An ampersand that already starts an entity is escaped again, so text must be escaped exactly
    // once.
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"&amp;", "&amp;amp;"},
        {"\" onclick=\"x", "&quot; onclick=&quot;x"},
        {"it's", "it&#39;s"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeHtml(c.text), c.escaped) << c.text;
    }
}

}  // namespace
}  // namespace platform::runtime
