#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/display/ImageDecoder.h"

namespace {

// The status is the raw wait status from pclose, to be read with WIFEXITED and WEXITSTATUS; it
// stays -1 when the pipe could not be opened.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a command through the shell and collects what it prints (stdout and stderr).
Outcome run(const std::string& command) {
    Outcome result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop. The buffer is not
    // null-terminated, so the length goes to append.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        result.output.append(buffer, n);
    }
    result.status = pclose(pipe);
    return result;
}

std::filesystem::path zorBinary() {
    return std::filesystem::path(BINARY_DIR) / "app" / "zor";
}

class Smoke : public ::testing::Test {
  protected:
    Smoke() {
        data_ = std::filesystem::temp_directory_path() /
                ("zor-smoke-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would make a first start look like
        // a second one.
        std::filesystem::remove_all(data_);
        std::filesystem::create_directories(data_);
    }
    ~Smoke() override {
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(data_, ignored);
    }
    std::string zor(const std::string& args) const {
        return zorBinary().string() + " --data-dir " + data_.string() + " " + args;
    }
    std::filesystem::path data_;
};

TEST_F(Smoke, WithoutADisplayItSaysSoAndStops) {
    const auto shot = data_ / "blank.png";
    for (const std::string& args : {std::string(), "--screenshot " + shot.string()}) {
        SCOPED_TRACE(args);
        const Outcome game = run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                 zor(args + " --screenshot-after 500"));
        ASSERT_TRUE(WIFEXITED(game.status)) << game.output;
        EXPECT_EQ(WEXITSTATUS(game.status), 1) << game.output;
        EXPECT_NE(game.output.find("no display"), std::string::npos) << game.output;
        EXPECT_NE(game.output.find("xvfb-run zor"), std::string::npos) << game.output;
        EXPECT_FALSE(std::filesystem::exists(shot)) << "no blank screenshot";
    }
}

TEST_F(Smoke, TheGameReachesItsHomeScreenInARealWindow) {
    const auto shot = data_ / "home.png";
    // Time enough to reach the home screen on a loaded machine under a software GL driver.
    const Outcome game = run(zor("--log-level debug --window 500x640 --screenshot " +
                                 shot.string() + " --screenshot-after 6000"));
    ASSERT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0) << game.output;
    EXPECT_NE(game.output.find("stage.fullScreenWidth: 500 loading: sd"), std::string::npos);
    EXPECT_NE(game.output.find("ZorProfile - loadProfile() - new"), std::string::npos);
    // The home screen starts its track when it is built.
    EXPECT_NE(game.output.find("playSoundByName( soundName:a/mh/m0.mp3 repeat:9999 )"),
              std::string::npos)
        << game.output;
    EXPECT_EQ(game.output.find("drawing headless"), std::string::npos) << game.output;

    auto picture = platform::display::ImageDecoder::decodeFile(shot.string());
    ASSERT_TRUE(picture.has_value()) << game.output;
    // The picture has to match the size given to --window exactly.
    EXPECT_EQ(picture->width, 500);
    EXPECT_EQ(picture->height, 640);
    // A home screen is colourful: many distinct colours, not a blank or single-colour window.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < picture->height; y += 7) {
        for (int x = 0; x < picture->width; x += 7) {
            const std::uint8_t* p = picture->pixel(x, y);
            // Keeping the top four bits of each channel merges near shades: 0x37 and 0x3c both
            // count as 0x30. With a step of 7, a 500x640 picture gives 72 x 92 = 6624 samples.
            colours.insert((p[0] & 0xf0u) << 16 | (p[1] & 0xf0u) << 8 | (p[2] & 0xf0u));
        }
    }
    EXPECT_GT(colours.size(), 40u);

    // The profile was written on the way out and a second start reads it back.
    const Outcome dump = run(zor("--dump-profile"));
    EXPECT_EQ(WEXITSTATUS(dump.status), 0) << dump.output;
    EXPECT_NE(dump.output.find("\"username\""), std::string::npos) << dump.output;
    EXPECT_EQ(dump.output.find("first start"), std::string::npos) << dump.output;
}

TEST_F(Smoke, ProfileImportChecksTheRecordAndKeepsTheStoredOneOnRefusal) {
    const Outcome empty = run(zor("--dump-profile"));
    ASSERT_EQ(WEXITSTATUS(empty.status), 0) << empty.output;
    EXPECT_NE(empty.output.find("first start"), std::string::npos) << empty.output;

    // Log text may come before the record, so the JSON is taken from the first brace on.
    const std::size_t json = empty.output.find('{');
    ASSERT_NE(json, std::string::npos);
    std::string record = empty.output.substr(json);
    const std::string from = "\"name\": \"Player\"";
    ASSERT_NE(record.find(from), std::string::npos) << record;
    record.replace(record.find(from), from.size(), "\"name\": \"Imported\"");
    // The stream lives in a block of its own, so the file is flushed and closed before the binary
    // reads it.
    const auto good = data_ / "good.json";
    { std::ofstream(good) << record; }
    const Outcome imported = run(zor("--import-profile " + good.string()));
    EXPECT_EQ(WEXITSTATUS(imported.status), 0) << imported.output;

    std::string broken = record;
    // The 5 counts the quotes around lvl. Renaming the key leaves valid JSON that lacks a field,
    // and the refusal has to name it.
    broken.replace(broken.find("\"lvl\""), 5, "\"level\"");
    const auto bad = data_ / "bad.json";
    { std::ofstream(bad) << broken; }
    const Outcome refused = run(zor("--import-profile " + bad.string()));
    EXPECT_NE(WEXITSTATUS(refused.status), 0);
    EXPECT_NE(refused.output.find("lvl"), std::string::npos) << refused.output;

    // The good import must outlive the refused one, so the stored name is still the imported one.
    const Outcome dump = run(zor("--dump-profile"));
    EXPECT_NE(dump.output.find("\"Imported\""), std::string::npos) << dump.output;
}

TEST(SmokeHelp, EveryBinaryAnswersHelp) {
    const Outcome help = run(zorBinary().string() + " --help");
    EXPECT_EQ(WEXITSTATUS(help.status), 0);
    EXPECT_NE(help.output.find("--data-dir"), std::string::npos);
    const Outcome wrong = run(zorBinary().string() + " --no-such-option");
    EXPECT_NE(WEXITSTATUS(wrong.status), 0);
}

}  // namespace
