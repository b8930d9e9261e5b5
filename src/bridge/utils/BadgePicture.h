#pragma once

#include <memory>

#include "platform/display/Bitmap.h"
#include "platform/display/Texture.h"

namespace velloro {

// The pictures of the branding badge, drawn in code so that the client library needs no asset
// folder: a 280 × 90 rounded plate with the backend's emblem and name, and the soft white band
// that slides across it.
class BadgePicture {
  public:
    static constexpr float kWidth = 280;
    static constexpr float kHeight = 90;

    // The plate; both pictures are made once per run and shared by every badge.
    static const std::shared_ptr<platform::display::Texture>& badge();
    // The highlight band, taller than the plate so that it still covers it when turned.
    static const std::shared_ptr<platform::display::Texture>& zing();

    // The pixels behind the textures, straight alpha.
    static platform::display::Bitmap drawBadge();
    static platform::display::Bitmap drawZing();
};

}  // namespace velloro
