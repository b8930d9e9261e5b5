/*
 * Checks the text parsing behind SystemInfo, for locale names, os-release content and process
 * status, and then the values gathered from the running machine. The parsers take their text as an
 * argument, so those tests do not depend on the system they run on. The live tests read the result
 * with and without a display reader, a hook shared by the whole process.
 */
#include "platform/runtime/SystemInfo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/display/SdlSystemValues.h"

namespace platform::runtime {
namespace {

TEST(SystemInfo, LanguageComesFromTheLocaleName) {
    // The part after a dot or @ is dropped, and so is the country, except for Chinese, where it is
    // kept in capitals: zh_tw gives zh-TW.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en"},
        {"pt_BR.UTF-8", "pt"},
        {"de_DE@euro", "de"},
        {"fr", "fr"},
        {"zh_CN.UTF-8", "zh-CN"},
        {"zh_tw", "zh-TW"},
        {"C", "en"},
        {"C.UTF-8", "en"},
        {"POSIX", "en"},
        {"", ""},
    };
    for (const auto& [locale, language] : cases) {
        EXPECT_EQ(SystemInfo::languageOfLocale(locale), language) << locale;
    }
}

TEST(SystemInfo, DistributionNameComesFromOsRelease) {
    // PRETTY_NAME comes first and ends in NAME, so the key has to match from the start of its
    // line.
    EXPECT_EQ(SystemInfo::distributionName("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                           "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"),
              "Debian GNU/Linux");
    EXPECT_EQ(SystemInfo::distributionName("ID=arch\nNAME=Arch Linux\n"), "Arch Linux");
    EXPECT_EQ(SystemInfo::distributionName("NAME='Void'\n"), "Void");
    EXPECT_EQ(SystemInfo::distributionName("PRETTY_NAME=Something\n"), "");
    EXPECT_EQ(SystemInfo::distributionName(""), "");
}

TEST(SystemInfo, DebuggerShowsAsTracerPid) {
    // A tracer id of 0 means that no process is tracing; a missing line counts the same.
    EXPECT_FALSE(SystemInfo::tracerAttached("Name:\tzor\nTracerPid:\t0\nUid:\t0\n"));
    EXPECT_TRUE(SystemInfo::tracerAttached("Name:\tzor\nTracerPid:\t4242\n"));
    EXPECT_FALSE(SystemInfo::tracerAttached("Name:\tzor\n"));
}

TEST(SystemInfo, CurrentSystemDescribesItself) {
    const SystemInfo info = SystemInfo::current();
    EXPECT_TRUE(info.manufacturer.starts_with("Linux")) << info.manufacturer;
    EXPECT_TRUE(info.os.starts_with("Linux ")) << info.os;
    EXPECT_FALSE(info.cpuArchitecture.empty());
    EXPECT_TRUE(info.version.starts_with("zor-runtime ")) << info.version;
    EXPECT_EQ(info.playerType, "Desktop");
    EXPECT_FALSE(info.isDebugger);  // unless someone debugs this test
    // The zeros hold only while SDL video is not running in this process.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_EQ(info.screenResolutionX, 0);
        EXPECT_EQ(info.screenResolutionY, 0);
        EXPECT_EQ(info.screenDPI, 0);
    }
}

TEST(SystemInfo, DisplayReaderAddsTheSdlVersions) {
    SystemInfo::setDisplayReader(&display::addSdlSystemValues);
    const SystemInfo info = SystemInfo::current();
    // Taken off again at once, since later tests would otherwise see the reader too.
    SystemInfo::setDisplayReader(nullptr);
    EXPECT_TRUE(info.version.starts_with("zor-runtime ")) << info.version;
    EXPECT_NE(info.version.find("(SDL "), std::string::npos) << info.version;
    EXPECT_EQ(SystemInfo::current().version.find("SDL"), std::string::npos);
}

}  // namespace
}  // namespace platform::runtime
