#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ZorSettings.h"
#include "online/OnlineNetwork.h"
#include "platform/display/DecodeBatch.h"
#include "platform/display/Engine.h"
#include "platform/display/Image.h"
#include "platform/runtime/Audio.h"

namespace platform::display {
class AssetManager;
}

namespace zor {

class ZorRoot;

// The native entry: fits the stage to the screen, picks the picture resolution, queues the asset
// folders, shows the splash until the root exists and relays activation to the renderer and the
// music player.
class ZorSpriteApp {
  public:
    struct Config {
        std::filesystem::path appDirectory;  // holds a/, i/ and builtin/
        std::filesystem::path dataDir;       // the local store
        ZorSettings settings;
        std::shared_ptr<platform::runtime::Audio> audio;
        // Runs a function on the next iteration of the event loop (asset loading in slices).
        std::function<void(std::function<void()>)> postNextFrame;
        std::string manufacturer;  // the runtime's manufacturer string
        bool debuggerBuild = false;
        // The network of the online services, built once by the game's main.
        OnlineNetwork network;
        // The built-in pictures, already decoding (startDecodingBuiltins); the entry starts
        // them itself when none are given.
        std::shared_ptr<platform::display::DecodeBatch> builtinPictures;
        // The asset folders' pictures, already decoding (startDecodingAssets); loading decodes
        // them itself when none are given or they are of the other resolution.
        std::shared_ptr<platform::display::DecodeBatch> assetPictures;
    };

    // Starts decoding the built-in splash, loading and logo pictures on threads of their own,
    // so that a caller can overlap it with opening the window.
    static std::shared_ptr<platform::display::DecodeBatch> startDecodingBuiltins(
        const std::filesystem::path& appDirectory);
    // Starts decoding the pictures of the asset folders chosen for a screen `fullScreenWidth`
    // pixels wide, on threads of their own, for the same overlap.
    static std::shared_ptr<platform::display::DecodeBatch> startDecodingAssets(
        const std::filesystem::path& appDirectory, int fullScreenWidth);

    // `fullScreenWidth` × `fullScreenHeight` is the drawable size in pixels.
    ZorSpriteApp(platform::display::Engine& engine, int fullScreenWidth, int fullScreenHeight,
                 Config config);
    ~ZorSpriteApp();

    // "sd" for screens 512 pixels wide or less, else "hd".
    static std::string resolutionFor(int fullScreenWidth);
    // The stage fitted by the "noBorder" rule onto a screen of that size.
    static platform::display::Viewport viewportFor(int fullScreenWidth, int fullScreenHeight);

    // Called by the loop before each frame: the first one makes the root and starts it. True
    // for that frame: its loading has not taken a slice yet, so the caller draws from the next
    // frame on (the first frame of a new GL context is costly, and the 0.2 s before the home
    // screen only runs from the end of loading).
    bool onFrame();
    void onAppActivate();
    void onAppDesactivate();

    const std::string& resolution() const { return resolution_; }
    bool isIOS() const { return isIOS_; }
    const std::shared_ptr<ZorRoot>& root() const { return root_; }
    const std::shared_ptr<platform::display::AssetManager>& assets() const { return assets_; }

  private:
    void createRoot();

    platform::display::Engine& engine_;
    Config config_;
    std::string resolution_;
    bool isIOS_ = false;
    std::shared_ptr<platform::display::AssetManager> assets_;
    std::shared_ptr<platform::display::Image> splash_;
    // The built-in splash, loading and logo pictures, decoding side by side from the start.
    std::shared_ptr<platform::display::DecodeBatch> builtins_;
    std::shared_ptr<ZorRoot> root_;
};

}  // namespace zor
