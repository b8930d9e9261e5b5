/*
 * Checks where the program looks for its own files and how it hands web addresses to a browser.
 * The folder tests build small directory trees and compare paths. The browser tests either replace
 * the opener by a recorder, so no browser starts, or spawn a real but harmless program. The
 * override and the opener are settings of the whole process, so each test that changes one puts it
 * back.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "LogCapture.h"
#include "platform/runtime/AppDirectory.h"
#include "platform/runtime/Browser.h"

namespace platform::runtime {
namespace {

namespace fs = std::filesystem;

TEST(AppDirectory, IsTheExecutablesFolderUnlessOverridden) {
    // Linux keeps a link to the running binary here; canonical follows it to the real path.
    const fs::path executable = fs::canonical("/proc/self/exe");
    EXPECT_EQ(AppDirectory::executableFolder(), executable.parent_path());
    EXPECT_EQ(AppDirectory::path(), executable.parent_path());

    AppDirectory::setOverride("/opt/zor-assets");
    EXPECT_EQ(AppDirectory::path(), "/opt/zor-assets");
    // An empty path lifts the override, for the check below and for the tests that run later.
    AppDirectory::setOverride({});
    EXPECT_EQ(AppDirectory::path(), executable.parent_path());
}

// A folder counts as the data folder if it contains the entry "a". For usr/bin there is none, but
// ../share/zor has one, so the result is usr/share/zor. Paths compare by their text, so a result
// that still contained ".." would fail.
TEST(AppDirectory, DataLieBesideTheExecutableOrWhereTheyAreInstalled) {
    const fs::path top = fs::path(testing::TempDir()) / "app-directory-data";
    fs::remove_all(top);
    fs::create_directories(top / "build/app/a");
    fs::create_directories(top / "usr/bin");
    fs::create_directories(top / "usr/share/zor/a");
    fs::create_directories(top / "opt/bin");
    const struct {
        fs::path folder;
        fs::path expected;
    } cases[] = {
        {top / "build/app", top / "build/app"},      // a build tree: beside the binary
        {top / "usr/bin", top / "usr/share/zor"},    // installed: from the prefix
        {top / "opt/bin", top / "opt/bin"},          // neither: the binary's folder
        {top / "nowhere/bin", top / "nowhere/bin"},  // a folder that does not exist
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppDirectory::dataFolder(c.folder, "a", "../share/zor"), c.expected) << c.folder;
    }
    fs::remove_all(top);
}

// Replaces the opener for one test and records what reaches it.
class BrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The opener captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed. It reads `opens` at each call, which lets a test switch to failure halfway.
        Browser::setOpener([this](const std::string& url) {
            opened.push_back(url);
            return opens;
        });
    }
    void TearDown() override { Browser::setOpener({}); }

    std::vector<std::string> opened;
    bool opens = true;
};

TEST_F(BrowserTest, OpensHttpAndHttpsAddresses) {
    EXPECT_TRUE(Browser::open("https://www.example.com/zor?ref=about"));
    EXPECT_TRUE(Browser::open("HTTP://example.com"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.example.com/zor?ref=about",
                                                "HTTP://example.com"}));
    opens = false;
    EXPECT_FALSE(Browser::open("https://example.com/"));
}

TEST_F(BrowserTest, RefusesEveryOtherAddressWithALogLine) {
    // Besides other schemes, the list has an address without a scheme, one without a host, and one
    // whose leading dash a program could take for an option.
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
                            "ftp://example.com/", "example.com", "https://", "-https://x"}) {
        // A new capture for each address, so a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(Browser::open(url)) << url;
        EXPECT_TRUE(log.contains("not an http or https address")) << url;
    }
    EXPECT_TRUE(opened.empty());
}

TEST(BrowserSpawn, PassesTheAddressAsOneArgumentWithoutAShell) {
    const fs::path folder = fs::temp_directory_path() / ("browser-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // A shell would split this at the space and the semicolon and run the second half.
    const fs::path odd = folder / "a b;touch c";
    const std::optional<pid_t> child = Browser::spawn("touch", odd.string());
    ASSERT_TRUE(child);
    int status = 0;
    // The child runs on its own, so the file may not exist until it has ended; waiting also reaps
    // the process.
    ASSERT_EQ(::waitpid(*child, &status, 0), *child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(odd));
    EXPECT_FALSE(fs::exists(folder / "a"));
    fs::remove_all(folder);
}

TEST(BrowserSpawn, MissingProgramIsAFailureWithALogLine) {
    LogCapture log;
    // A program that cannot be started has to show as an empty result, not as the id of a child
    // that fails later.
    EXPECT_FALSE(Browser::spawn("no-such-program-for-zor", "https://example.com/"));
    EXPECT_TRUE(log.contains("Browser - spawn(no-such-program-for-zor)"));
}

}  // namespace
}  // namespace platform::runtime
