/*
 * Checks that a PNG comes back with the exact pixels it was written with, that a JPEG decodes to
 * opaque RGBA, and that bad input gives an empty result plus a log line. The tests make most of
 * their input in a temporary folder, through the encoder, SDL_image or raw bytes, and then decode
 * it from the file, from memory or both. Failures are counted through a log capture, which has to
 * exist before the call it watches.
 */
#include "platform/display/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "MediaTestSupport.h"

namespace platform::display {
namespace {

using testing::fixture;
using testing::LogCapture;
using testing::TempFolder;

// Stream-buffer iterators take the bytes as they are, without skipping whitespace, and binary mode
// prevents newline translation. A file that cannot be opened yields an empty vector and no error.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// An empty vector still creates the file, with zero bytes in it.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream output(path, std::ios::binary);
    output.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
}

// Every pixel different, with opaque, half-transparent and fully transparent ones; the colour
// under a transparent pixel must survive too (straight alpha, not premultiplied).
Bitmap distinctPixels() {
    // The largest channel values are 200, 200 and 200, so nothing wraps in a byte. Pixel (2, 0)
    // becomes 100, 0, 180 with alpha 0; premultiplying would turn its colour into zeros and lose
    // it.
    Bitmap bitmap = Bitmap::filled(5, 3, 0);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            std::uint8_t* pixel = bitmap.pixel(x, y);
            pixel[0] = static_cast<std::uint8_t>(x * 50);
            pixel[1] = static_cast<std::uint8_t>(y * 100);
            pixel[2] = static_cast<std::uint8_t>(200 - x * 10 - y);
            pixel[3] = static_cast<std::uint8_t>((x + y) % 3 == 0   ? 255
                                                 : (x + y) % 3 == 1 ? 128
                                                                    : 0);
        }
    }
    return bitmap;
}

TEST(ImageDecoderTest, PngRoundTripIsPixelExactFromFileAndMemory) {
    const TempFolder folder;
    const Bitmap original = distinctPixels();
    ASSERT_TRUE(ImageDecoder::encodePng(original, folder / "pixels.png"));

    const std::optional<Bitmap> fromFile = ImageDecoder::decodeFile(folder / "pixels.png");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->width, 5);
    EXPECT_EQ(fromFile->height, 3);
    EXPECT_EQ(fromFile->pixels, original.pixels);

    const std::vector<std::uint8_t> bytes = readBytes(folder / "pixels.png");
    const std::optional<Bitmap> fromMemory = ImageDecoder::decodeMemory(bytes);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromMemory->pixels, original.pixels);
}

TEST(ImageDecoderTest, JpegDecodesToOpaqueRgba) {
    const TempFolder folder;
    // Opaque red all over; the loop turns the right half blue by swapping red and blue, leaving
    // green and alpha alone.
    Bitmap halves = Bitmap::filled(16, 16, 0xFF0000FF);
    for (int y = 0; y < 16; ++y) {
        for (int x = 8; x < 16; ++x) {
            std::uint8_t* pixel = halves.pixel(x, y);
            pixel[0] = 0;
            pixel[2] = 255;
        }
    }
    // The surface borrows the bitmap's pixels without copying, so `halves` has to outlive it. The
    // pitch is 64 bytes a row, and RGBA32 means the byte order R, G, B, A on any platform.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(halves.pixels.data(), 16, 16, 32,
                                                              16 * 4, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    // The result is kept and checked only after the surface is freed, because a failing ASSERT
    // returns at once and would leak it.
    const int saved = IMG_SaveJPG(surface, (folder / "halves.jpg").string().c_str(), 100);
    SDL_FreeSurface(surface);
    ASSERT_EQ(saved, 0) << IMG_GetError();

    const std::optional<Bitmap> decoded = ImageDecoder::decodeFile(folder / "halves.jpg");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 16);
    ASSERT_EQ(decoded->height, 16);
    // Both samples lie well away from the colour edge at x = 8, where lossy compression blends the
    // halves; for the same reason the channels are tested against limits and not exact values.
    const std::uint8_t* red = decoded->pixel(2, 8);
    const std::uint8_t* blue = decoded->pixel(13, 8);
    EXPECT_GT(red[0], 230);
    EXPECT_LT(red[2], 25);
    EXPECT_LT(blue[0], 25);
    EXPECT_GT(blue[2], 230);
    // JPEG stores no alpha, so the decoder has to fill in 255.
    EXPECT_EQ(red[3], 255);
    EXPECT_EQ(blue[3], 255);
}

TEST(ImageDecoderTest, BadInputGivesNothingAndALogLine) {
    const TempFolder folder;
    ASSERT_TRUE(ImageDecoder::encodePng(distinctPixels(), folder / "whole.png"));
    std::vector<std::uint8_t> truncated = readBytes(folder / "whole.png");
    // Half the file still begins with the PNG signature, so it is recognised as a PNG and the
    // failure has to come from the missing rest.
    truncated.resize(truncated.size() / 2);
    writeBytes(folder / "truncated.png", truncated);
    writeBytes(folder / "empty.png", {});
    writeBytes(folder / "text.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});

    // Besides damaged content the list holds a name that was never written and the folder itself,
    // so failing to open or read is covered as well.
    const std::vector<std::filesystem::path> badFiles = {
        fixture("corrupt.png"), folder / "truncated.png", folder / "empty.png",
        folder / "text.jpg",    folder / "absent.png",    folder.path(),
    };
    for (const std::filesystem::path& file : badFiles) {
        SCOPED_TRACE(file.string());
        // A fresh capture for each file ties the count to one call: a failure may be neither
        // silent nor logged twice.
        LogCapture log;
        EXPECT_FALSE(ImageDecoder::decodeFile(file));
        EXPECT_EQ(log.linesWith("ImageDecoder").size(), 1u);
    }

    // Without this check a missing fixture would read as empty bytes, and the first memory case
    // would pass without testing corrupt data.
    ASSERT_TRUE(std::filesystem::exists(fixture("corrupt.png")));
    for (const std::vector<std::uint8_t>& bytes :
         {readBytes(fixture("corrupt.png")), truncated, std::vector<std::uint8_t>{}}) {
        LogCapture log;
        EXPECT_FALSE(ImageDecoder::decodeMemory(bytes));
        EXPECT_EQ(log.linesWith("ImageDecoder").size(), 1u);
    }
}

TEST(ImageDecoderTest, EncodeRefusesAnEmptyPictureOrAnUnwritablePath) {
    const TempFolder folder;
    LogCapture log;
    EXPECT_FALSE(ImageDecoder::encodePng(Bitmap{}, folder / "empty.png"));
    // The folders "no" and "such" do not exist, and the encoder is expected to fail here, not to
    // create them.
    EXPECT_FALSE(ImageDecoder::encodePng(distinctPixels(), folder / "no" / "such" / "dir.png"));
    // One capture spans both calls, so each refusal accounts for one of the two lines.
    EXPECT_EQ(log.linesWith("ImageDecoder - encodePng").size(), 2u);
}

}  // namespace
}  // namespace platform::display
