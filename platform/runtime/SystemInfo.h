#pragma once

#include <string>
#include <string_view>

namespace platform::runtime {

// What the system says about itself: for the log and for the backend, which receives it with
// every sign-in. Values the system cannot give stay empty or zero.
struct SystemInfo {
    std::string manufacturer;     // maker of the runtime and system: "Linux Debian GNU/Linux"
    std::string os;               // operating system and version: "Linux 6.1.0-18-amd64"
    std::string language;         // user-interface language: "en", "pt", "zh-CN"
    std::string cpuArchitecture;  // processor architecture: "x86_64", "aarch64"
    std::string playerType;       // kind of runtime host: "Desktop"
    std::string touchscreenType;  // "finger" when a touch device is present, else "none"
    std::string version;          // runtime version, with the versions of SDL once a display runs
    int screenResolutionX = 0;    // desktop size in pixels, 0 while no display is up
    int screenResolutionY = 0;
    double screenDPI = 0;  // 0 while no display is up or the system does not say
    double pixelAspectRatio = 1;
    bool isDebugger = false;  // a debugger is attached to the process

    // Adds what a display library knows (its version, the screen) to the values it is given.
    using Reader = void (*)(SystemInfo& info);

    // Reads the values of the running system.
    static SystemInfo current();
    // Makes every later current() pass its values through `reader` too; the display sets it
    // when its video system comes up, so the runtime itself needs no display library.
    static void setDisplayReader(Reader reader);

    // The distribution's name from the text of /etc/os-release, empty when it names none.
    static std::string distributionName(std::string_view osRelease);
    // The language of a locale name ("pt_BR.UTF-8" gives "pt", "zh_TW" gives "zh-TW"); the C
    // and POSIX locales give "en", an empty name gives "".
    static std::string languageOfLocale(std::string_view locale);
    // Whether the text of /proc/self/status shows a tracer (a debugger) attached.
    static bool tracerAttached(std::string_view procStatus);
};

}  // namespace platform::runtime
