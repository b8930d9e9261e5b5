#include "platform/display/DecodeBatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/display/ImageDecoder.h"

namespace platform::display {
namespace {

using testing::fixture;
using testing::TempFolder;

Bitmap filled(int width, int height, std::uint8_t shade) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * height * 4, shade);
    return bitmap;
}

// Many pictures on a few threads come back whole, each at its own place, whatever order the
// threads finish in; what is no picture comes back as nothing.
TEST(DecodeBatch, EveryFileComesBackAtItsPlace) {
    TempFolder folder;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 24; ++i) {
        const auto path = folder / ("p" + std::to_string(i) + ".png");
        ASSERT_TRUE(ImageDecoder::encodePng(filled(8 + i, 4, static_cast<std::uint8_t>(i)), path));
        files.push_back(path);
    }
    files.push_back(fixture("corrupt.png"));
    files.push_back(folder / "absent.png");

    DecodeBatch batch(files, 3);
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<Bitmap> bitmap;
        ASSERT_TRUE(batch.take(i, std::chrono::seconds(30), bitmap)) << i;
        if (i < 24) {
            ASSERT_TRUE(bitmap.has_value()) << i;
            EXPECT_EQ(bitmap->width, 8 + static_cast<int>(i));
            EXPECT_EQ(bitmap->pixels[0], i);
        } else {
            EXPECT_FALSE(bitmap.has_value()) << files[i];
        }
    }
}

// A batch given up while its threads still work (a load purged early) waits for them and
// leaves nothing running.
TEST(DecodeBatch, GivingUpEarlyEndsTheWork) {
    TempFolder folder;
    ASSERT_TRUE(ImageDecoder::encodePng(filled(64, 64, 7), folder / "p.png"));
    const std::vector<std::filesystem::path> files(200, folder / "p.png");
    { DecodeBatch batch(files, 2); }
    DecodeBatch empty({});
    EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
}  // namespace platform::display
