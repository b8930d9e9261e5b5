#pragma once

#include <string>
#include <string_view>

#include "platform/display/Bitmap.h"

namespace devserver {

// The side of a user's square picture in pixels.
inline constexpr int kAvatarSize = 128;

// Up to two initials of a name (the first letter or digit of its first two words), in capitals;
// "?" when the name has none the picture font can draw.
std::string initialsOf(std::string_view name);

// A square picture of a user: the initials on a colour chosen by the user id.
platform::display::Bitmap avatarPicture(std::string_view userId, std::string_view name);

// A captcha picture of the answer, sized as asked within sensible bounds, with noise.
platform::display::Bitmap captchaPicture(std::string_view answer, int width, int height);

}  // namespace devserver
