/*
 * Draws two kinds of picture with the pixel font: avatars, which come out the same for the same
 * user and name, and captchas, which differ each time through random bytes. Both fill a
 * background, choose a scale and centre the text from its measured width.
 */
#include "server/image/Pictures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "platform/display/PixelFont.h"
#include "server/base/Crypto.h"

namespace devserver {

using platform::display::Bitmap;
using platform::display::PixelFont;

namespace {

constexpr std::array<std::uint32_t, 8> kAvatarColours{
    0x3b82f6ff, 0xef4444ff, 0x10b981ff, 0xf59e0bff, 0x8b5cf6ff, 0xec4899ff, 0x14b8a6ff, 0x6366f1ff,
};

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string initialsOf(std::string_view name) {
    std::string initials;
    bool atWordStart = true;
    for (const char c : name) {
        if (c == ' ' || c == '\t') {
            atWordStart = true;
            continue;
        }
        // Only the first character of a word counts: "ada lovelace king" gives "AL", while "(Bob)
        // Ray" gives "R", as the bracket uses up the first word's start.
        if (atWordStart && isAsciiAlnum(c)) {
            initials.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            if (initials.size() == 2) {
                break;
            }
        }
        atWordStart = false;
    }
    return initials.empty() ? "?" : initials;
}

Bitmap avatarPicture(std::string_view userId, std::string_view name) {
    // Taken from the id and not the name, so a new name keeps the colour. A first byte of 13 picks
    // entry 5.
    const auto colour =
        kAvatarColours[static_cast<std::uint8_t>(sha256(userId)[0]) % kAvatarColours.size()];
    Bitmap picture = Bitmap::filled(kAvatarSize, kAvatarSize, colour);
    const std::string initials = initialsOf(name);
    const int scale = initials.size() == 1 ? 10 : 7;
    const int x = (kAvatarSize - PixelFont::textWidth(initials, scale)) / 2;
    const int y = (kAvatarSize - PixelFont::kGlyphHeight * scale) / 2;
    PixelFont::draw(picture, initials, x, y, scale, 0xffffffff);
    return picture;
}

Bitmap captchaPicture(std::string_view answer, int width, int height) {
    // Sizes out of range are pulled in, not refused: 0 by 1000 becomes 40 by 400.
    width = std::clamp(width, 40, 800);
    height = std::clamp(height, 20, 400);
    Bitmap picture = Bitmap::filled(width, height, 0xf5f5f0ff);
    // At least 1, so that an empty answer cannot divide by zero below.
    const int widthPerScale = std::max(1, PixelFont::textWidth(answer, 1));
    const int scale =
        std::max(1, std::min((width - 8) / widthPerScale, (height - 4) / PixelFont::kGlyphHeight));
    // One byte shifts each letter, and the 64 others make 32 dots of two coordinates each.
    const auto jitter = randomBytes(answer.size() + 64);
    int x = (width - PixelFont::textWidth(answer, scale)) / 2;
    const int baseY = (height - PixelFont::kGlyphHeight * scale) / 2;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // The remainder 0 to 4 becomes a shift of -2 to 2 pixels.
        const int y = baseY + static_cast<int>(jitter[i] % 5) - 2;
        PixelFont::draw(picture, answer.substr(i, 1), x, y, scale, 0x202a44ff);
        x += (PixelFont::kGlyphWidth + 1) * scale;
    }
    for (std::size_t i = answer.size(); i + 1 < jitter.size(); i += 2) {
        // Dividing by 256 keeps the dot inside: a byte of 255 at width 800 gives 796.
        const int px = jitter[i] * width / 256;
        const int py = jitter[i + 1] * height / 256;
        std::uint8_t* pixel = picture.pixel(px, py);
        pixel[0] = pixel[1] = pixel[2] = 0x80;
    }
    return picture;
}

}  // namespace devserver
