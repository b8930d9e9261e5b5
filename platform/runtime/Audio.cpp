#include "platform/runtime/Audio.h"

#include "platform/runtime/Log.h"
#include "platform/runtime/SdlAudio.h"
#include "platform/runtime/SilentAudio.h"

namespace platform::runtime {

std::unique_ptr<Audio> Audio::open() {
    std::unique_ptr<SdlAudio> device = SdlAudio::open();
    if (device && device->driverName() == "dummy") {
        // SDL's stand-in driver plays nothing, yet its music would end on the wall clock.
        device.reset();
    }
    if (!device) {
        Log::info("Audio - open(): no sound device, sound stays silent");
        return silent();
    }
    Log::info(logLine("Audio - open(): ", device->driverName()));
    return device;
}

std::unique_ptr<Audio> Audio::silent() {
    return std::make_unique<SilentAudio>();
}

}  // namespace platform::runtime
