#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZorScreens.h"
#include "ZorSettings.h"
#include "online/OnlineNetwork.h"
#include "platform/display/EventDispatcher.h"
#include "platform/display/Image.h"
#include "platform/display/Sprite.h"
#include "platform/display/Texture.h"
#include "platform/runtime/Audio.h"

namespace platform::display {
class AssetManager;
}

namespace zor {

class HueAnimation;
class ProgressBar;
class ZorAlert;
class ZorAudioPlayer;
class ZorConnPF;
class ZorProfile;

// The root of the display list: shows the loading screen while the assets load, creates and
// holds the global services, and switches screens on the events they send (the screen table of
// ZorScreens.h says which).
class ZorRoot : public platform::display::Sprite {
  public:
    // What the root needs from the entry to create its services.
    struct Config {
        std::filesystem::path dataDir;
        std::filesystem::path appDirectory;
        ZorSettings settings;
        std::shared_ptr<platform::runtime::Audio> audio;
        std::vector<std::string> playlist;  // relative to appDirectory
        std::shared_ptr<platform::display::Texture> loadingPicture;
        std::shared_ptr<platform::display::Texture> logoPicture;
        // What the online services reach the network through (none: they stay offline).
        OnlineNetwork network;
    };

    explicit ZorRoot(Config config);
    ~ZorRoot() override;

    // Runs the start-up sequence: loading screen, services, asset loading, then the home screen.
    void start(std::shared_ptr<platform::display::AssetManager> assets);

    // Replaces the active screen with a new one of `kind`, below the topmost child (the alert).
    void setViewActive(ScreenKind kind);
    // Closes the overlay if one is shown (whatever `kind`), else opens one of `kind` on top.
    void showHideViewFast(ScreenKind kind);
    // A key pressed on the desktop goes to the topmost layer that shows: a shown alert answers
    // Escape or Enter, an overlay (above the alert once opened) takes it or closes on Escape
    // or Enter,
    // else the active screen gets it. True when used.
    bool handleKey(const std::string& key);

    const std::shared_ptr<platform::display::DisplayObject>& viewActive() const {
        return viewActive_;
    }
    const std::shared_ptr<platform::display::DisplayObject>& viewFast() const { return viewFast_; }
    const std::shared_ptr<platform::display::Image>& loadingImg() const { return loadingImg_; }
    const HueAnimation* hueAnimation() const { return hue_.get(); }
    const Config& config() const { return config_; }

    // The process-wide services, each null until created.
    static platform::display::AssetManager* assets();
    static ZorProfile* prof();
    static ZorConnPF* conn();
    static ZorAudioPlayer* audioPlayer();
    static ZorAlert* alert();
    static const ZorSettings& settings();

    // For whatever builds parts of the game without the start-up sequence (tools, drivers).
    static void installServices(std::shared_ptr<platform::display::AssetManager> assets,
                                std::shared_ptr<ZorProfile> prof, std::shared_ptr<ZorConnPF> conn,
                                std::shared_ptr<ZorAudioPlayer> audioPlayer,
                                std::shared_ptr<ZorAlert> alert, ZorSettings settings = {});
    static void resetServices();
    // Turns the profile's reports into what the player sees and hears: each unlocked achievement
    // plays "transition" and shows its alert. The start-up sequence and installServices do this.
    static void wireProfile(ZorProfile& profile);

    // Makes a new screen of `kind`; a driver of the game may replace it.
    using ScreenFactory =
        std::function<std::shared_ptr<platform::display::DisplayObject>(ScreenKind)>;
    static void setScreenFactory(ScreenFactory factory);
    // The game's own screen of `kind`, as made when no factory is set.
    static std::shared_ptr<platform::display::DisplayObject> defaultScreen(ScreenKind kind);

  private:
    void onLoadingProgress(double ratio);
    void startPacking();
    void packSome();
    void listenForScreenEvents();
    void retire(std::shared_ptr<platform::display::DisplayObject> screen);
    static std::shared_ptr<platform::display::DisplayObject> createScreen(ScreenKind kind);

    Config config_;
    platform::display::EventDispatcher::ListenerId keyListener_ = 0;
    std::shared_ptr<platform::display::Image> loadingImg_;
    std::shared_ptr<platform::display::Image> logoImg_;
    std::shared_ptr<ProgressBar> progressBar_;
    std::unique_ptr<HueAnimation> hue_;
    std::shared_ptr<platform::display::DisplayObject> viewActive_;
    std::shared_ptr<platform::display::DisplayObject> viewFast_;
    // The pictures of the first screen, packed for drawing a few at each frame while it is
    // awaited, so that its first frame does not pay for them.
    std::deque<std::shared_ptr<platform::display::Texture>> toPack_;
    platform::display::EventDispatcher::ListenerId packListener_ = 0;
};

}  // namespace zor
