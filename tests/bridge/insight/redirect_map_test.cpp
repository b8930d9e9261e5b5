/*
 * Checks how the map text of a sign-in turns game file paths into addresses. The text is split at
 * bars into a kind, a base address and then pairs of path and replacement. Paths without a leading
 * slash must raise an error.
 */
#include <string>

#include <gtest/gtest.h>

#include "bridge/RedirectMapGameFS.h"
#include "bridge/generated/VelloroError.h"

namespace velloro {
namespace {

TEST(RedirectMapGameFS, AddressesFollowTheMapOfTheSignIn) {
    // With "/a.png" listed twice the later pair wins, giving "B/two.png". Only the kind "cdnmap"
    // applies its pairs: under "default" the same path keeps its name behind the base.
    const struct {
        const char* map;
        const char* path;
        const char* address;
    } cases[] = {
        {"cdnmap|http://cdn.test|/a.png|/c/a.png", "/a.png", "http://cdn.test/c/a.png"},
        {"cdnmap|http://cdn.test|/a.png|/c/a.png", "/b.png", "http://cdn.test/b.png"},
        {"cdnmap|B|/a.png|/one.png|/a.png|/two.png", "/a.png", "B/two.png"},
        {"cdnmap|B|/a.png||/b.png|/c.png", "/a.png", "B/a.png"},  // an empty replacement
        {"cdnmap|B|/a.png", "/a.png", "B/a.png"},                 // a path without a partner
        {"default|B|/a.png|/c/a.png", "/a.png", "B/a.png"},
        {"other|B", "/dir/x.mp3", "B/dir/x.mp3"},
        {"", "/a.png", "/a.png"},  // a sign-in without a map
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + c.path);
        EXPECT_EQ(RedirectMapGameFS(c.map).getURL(c.path), c.address);
    }
}

TEST(RedirectMapGameFS, ARelativePathIsRefusedWithCodeZero) {
    // The map lists "a.png" itself, so the refusal shows that an entry does not excuse a missing
    // slash.
    const RedirectMapGameFS files("cdnmap|B|a.png|/c/a.png");
    for (const char* path : {"a.png", ""}) {
        SCOPED_TRACE(path);
        try {
            files.getURL(path);
            FAIL() << "a relative path must raise";
        } catch (const VelloroError& error) {
            EXPECT_EQ(error.code(), 0);
            EXPECT_EQ(error.message(),
                      "GameFS paths must be absolute and start with a slash (/). IE "
                      "client.gameFS.getURL(\"/folder/file.extention\")");
        }
    }
}

}  // namespace
}  // namespace velloro
