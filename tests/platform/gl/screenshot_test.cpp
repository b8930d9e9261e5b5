/*
 * Writes bitmaps to PNG files in a scratch folder and checks the outcome from outside: a good file
 * decodes back to the same pixels, and a failed write gives a reason and leaves nothing behind.
 * Both tests share one folder name per process, so each removes the folder at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Screenshot.h"

namespace platform::display {
namespace {

std::filesystem::path scratchFolder() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zor_screenshot_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(Screenshot, WritesAPngThatDecodesToTheSamePixels) {
    const std::filesystem::path folder = scratchFolder();
    Bitmap bitmap = Bitmap::filled(3, 2, 0x102030ff);
    std::uint8_t* corner = bitmap.pixel(2, 1);
    // Changes the last pixel of the last row, so flipped rows or swapped bytes would break the
    // comparison below; a uniform bitmap would hide them.
    corner[0] = 250;
    corner[3] = 128;

    std::string error;
    const std::filesystem::path file = folder / "shot.png";
    ASSERT_TRUE(writePng(bitmap, file, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(folder / "shot.png.partial"));
    const std::optional<Bitmap> read = ImageDecoder::decodeFile(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->width, 3);
    EXPECT_EQ(read->height, 2);
    EXPECT_EQ(read->pixels, bitmap.pixels);
    std::filesystem::remove_all(folder);
}

TEST(Screenshot, FailuresSayWhyAndLeaveNoFile) {
    const std::filesystem::path folder = scratchFolder();
    std::string error;
    EXPECT_FALSE(writePng(Bitmap{}, folder / "empty.png", error));
    EXPECT_FALSE(error.empty());

    error.clear();
    const std::filesystem::path nowhere = folder / "missing" / "shot.png";
    EXPECT_FALSE(writePng(Bitmap::filled(2, 2, 0xffffffff), nowhere, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // Covers both failures above, so neither a finished nor a partial file may remain.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform::display
