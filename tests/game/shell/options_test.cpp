/*
 * Checks how start-up choices are read: command-line words go through ZorOptions::parse into an
 * options object the caller owns, and a JSON file goes through ZorSettings::load, which returns
 * settings or nothing. Both explain a refusal through an error string, which is matched by
 * fragment where it is checked. The settings test rewrites one temporary file between loads, so
 * its steps must stay in order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ZorOptions.h"
#include "ZorSettings.h"

namespace zor {
namespace {

TEST(ZorOptions, ParsesEveryOption) {
    ZorOptions options;
    std::string error;
    ASSERT_TRUE(ZorOptions::parse({"--data-dir", "/tmp/d", "--window", "720x1280", "--log-level",
                                   "debug", "--import-profile", "p.json"},
                                  options, error))
        << error;
    EXPECT_EQ(options.dataDir, "/tmp/d");
    EXPECT_EQ(options.windowWidth, 720);
    EXPECT_EQ(options.windowHeight, 1280);
    EXPECT_EQ(options.logLevel, platform::runtime::LogLevel::Debug);
    EXPECT_EQ(options.importProfile, std::filesystem::path("p.json"));
    EXPECT_FALSE(options.reduceMotion);
    ASSERT_TRUE(ZorOptions::parse({"--reduce-motion"}, options, error)) << error;
    EXPECT_TRUE(options.reduceMotion);
}

TEST(ZorOptions, RefusesBadInputWithAMessage) {
    // Each case pairs the arguments with a piece of the expected message; "12x" has a width but no
    // height, so it is refused just like "wide".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--window", "12x"}, "--window: a window size is WIDTHxHEIGHT"},
        {{"--window", "wide"}, "--window: a window size is WIDTHxHEIGHT"},
        {{"--log-level", "loud"}, "--log-level: a log level is debug"},
        {{"--data-dir"}, "--data-dir: 1 required DIR missing"},
        {{"--frobnicate"}, "--frobnicate is not an option of zor"},
        {{"--dump-profile", "--import-profile", "x"}, "--dump-profile excludes --import-profile"},
        {{"--settings", "/nonexistent/settings.json"}, "--settings: File does not exist"},
    };
    for (const auto& [args, expected] : cases) {
        // Fresh objects for each case, so a message left by one refusal cannot satisfy the next.
        ZorOptions options;
        std::string error;
        EXPECT_FALSE(ZorOptions::parse(args, options, error)) << args[0];
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

TEST(ZorOptions, DefaultDataDirFollowsXdg) {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(ZorOptions::defaultDataDir(), std::filesystem::path("/tmp/xdg/zor"));
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/p", 1);
    // With XDG_DATA_HOME unset, the folder is built from HOME instead.
    EXPECT_EQ(ZorOptions::defaultDataDir(), std::filesystem::path("/home/p/.local/share/zor"));
}

TEST(ZorSettings, FileOverridesDefaultsAndUnknownKeysAreRefused) {
    const auto file = std::filesystem::temp_directory_path() / "zor-settings-test.json";
    std::string error;
    // The unnamed stream closes at the end of the statement, so the text is on disk before load
    // reads it.
    std::ofstream(file) << R"({"gameId": "g1", "aboutSiteUrl": "https://x.example"})";
    auto settings = ZorSettings::load(file, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->gameId, "g1");
    EXPECT_EQ(settings->aboutSiteUrl, "https://x.example");
    // Compared with a default-constructed object, so changing the default address does not break
    // the test.
    EXPECT_EQ(settings->apiBaseUrl, ZorSettings{}.apiBaseUrl);

    // Keys are case-sensitive: "gameid" is not "gameId".
    std::ofstream(file) << R"({"gameid": "g1"})";
    EXPECT_FALSE(ZorSettings::load(file, error));
    EXPECT_NE(error.find("unknown setting \"gameid\""), std::string::npos);
    std::ofstream(file) << R"({"gameId": 3})";
    EXPECT_FALSE(ZorSettings::load(file, error));
    std::ofstream(file) << "{";
    EXPECT_FALSE(ZorSettings::load(file, error));
    std::ofstream(file) << R"({"reduceMotion": true})";
    settings = ZorSettings::load(file, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_TRUE(settings->reduceMotion);
    std::ofstream(file) << R"({"reduceMotion": "yes"})";
    EXPECT_FALSE(ZorSettings::load(file, error));
    EXPECT_NE(error.find("\"reduceMotion\" must be true or false"), std::string::npos) << error;
    // A missing file is accepted here, while a missing path given to --settings is refused.
    std::filesystem::remove(file);
    settings = ZorSettings::load(file, error);  // no file: the defaults
    ASSERT_TRUE(settings);
    // The previous successful load gave true, so false shows nothing carried over.
    EXPECT_FALSE(settings->reduceMotion);
}

}  // namespace
}  // namespace zor
