/*
 * Brings the game up in two steps around one Engine. The constructor picks the resolution, queues
 * the asset folders, puts the splash on the stage and starts the engine; the first onFrame() then
 * builds the root from the stored config, swaps it in for the splash and hands it the asset
 * manager. Both steps draw on one batch of built-in pictures: the splash is taken in the
 * constructor, the other two in createRoot(), which then lets the batch go. Activation and
 * deactivation start and stop the engine and reach the music player through ZorRoot.
 */
#include "ZorSpriteApp.h"

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ZorAudioPlayer.h"
#include "ZorConst.h"
#include "ZorRoot.h"
#include "platform/display/AssetManager.h"
#include "platform/display/ImageDecoder.h"
#include "platform/runtime/Log.h"

namespace zor {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The built-in pictures in the order of their places in the decode batch.
enum BuiltinPicture : std::size_t { SPLASH, LOADING, LOGO };

std::filesystem::path builtinPath(const std::filesystem::path& appDirectory,
                                  BuiltinPicture picture) {
    // Indexed by the enum value, so the names must keep the enum's order: LOADING is 1 and gives
    // builtin/loading.png.
    static const char* const names[] = {"splash", "loading", "logo"};
    return appDirectory / "builtin" / (std::string(names[picture]) + ".png");
}

std::shared_ptr<Texture> builtinPicture(DecodeBatch& batch,
                                        const std::filesystem::path& appDirectory,
                                        BuiltinPicture picture) {
    std::optional<Bitmap> bitmap;
    batch.take(picture, std::chrono::hours(1), bitmap);
    // A picture that could not be had is logged and replaced by an empty texture of the stage's
    // size, so a missing file does not stop the start.
    if (bitmap) {
        return Texture::fromBitmap(std::move(*bitmap), 1.0f, false);
    }
    Log::warning(logLine("ZorSpriteApp - the built-in picture ",
                         builtinPath(appDirectory, picture).string(), " is missing"));
    return Texture::empty(ZorConst::STAGE_WIDTH, ZorConst::STAGE_HEIGHT);
}

// The folders the entry queues: the sound effects, then the pictures of the resolution.
std::vector<std::filesystem::path> assetFolders(const std::filesystem::path& appDirectory,
                                                const std::string& resolution) {
    // The constructor and startDecodingAssets() both take their folders from here, so an early
    // batch and the queue agree for the same width. For "hd" the list is a/e, then i/hd.
    return {appDirectory / "a" / "e", appDirectory / "i" / resolution};
}

// The four playlist tracks in their fixed order, as the asset generator lists them.
std::vector<std::string> readPlaylist(const std::filesystem::path& appDirectory) {
    std::ifstream in(appDirectory / "a" / "mp" / "playlist.json");
    // With exceptions turned off, a missing or malformed file gives a discarded value. That is not
    // an array, so the list stays empty and the fallback below applies.
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> tracks;
    if (json.is_array()) {
        for (const auto& item : json) {
            if (item.is_string()) {
                tracks.push_back(item.get<std::string>());
            }
        }
    }
    // Entries that are not strings were skipped above and do not count here. A single usable track
    // is dropped for the full fallback list, while two or more are kept as read.
    if (tracks.size() < 2) {
        Log::warning("ZorSpriteApp - a/mp/playlist.json is missing or short; using t1..t4");
        tracks = {"a/mp/t1.mp3", "a/mp/t2.mp3", "a/mp/t3.mp3", "a/mp/t4.mp3"};
    }
    return tracks;
}

}  // namespace

std::string ZorSpriteApp::resolutionFor(int fullScreenWidth) {
    return fullScreenWidth <= 512 ? "sd" : "hd";
}

Viewport ZorSpriteApp::viewportFor(int fullScreenWidth, int fullScreenHeight) {
    // The larger ratio makes the stage cover the screen on both axes, with the excess cut off. If
    // the stage were 100 by 200 and the screen 300 by 400, the ratios would be 3 and 2; factor 3
    // gives 300 by 600 at x 0, y -100.
    const float factor = std::max(fullScreenWidth / float(ZorConst::STAGE_WIDTH),
                                  fullScreenHeight / float(ZorConst::STAGE_HEIGHT));
    const float width = ZorConst::STAGE_WIDTH * factor;
    const float height = ZorConst::STAGE_HEIGHT * factor;
    return {(fullScreenWidth - width) / 2, (fullScreenHeight - height) / 2, width, height};
}

ZorSpriteApp::ZorSpriteApp(Engine& engine, int fullScreenWidth, int fullScreenHeight, Config config)
    : engine_(engine), config_(std::move(config)) {
    // This comes before the splash is made, because builtinPicture() below dereferences the batch.
    builtins_ = config_.builtinPictures ? std::move(config_.builtinPictures)
                                        : startDecodingBuiltins(config_.appDirectory);
    isIOS_ = config_.manufacturer.find("iOS") != std::string::npos;

    resolution_ = resolutionFor(fullScreenWidth);
    Log::info(logLine("stage.fullScreenWidth: ", fullScreenWidth, " loading: ", resolution_));
    // The scale has to go with the folder queued below: 0.5 for i/sd, 1 for i/hd.
    assets_ = std::make_shared<AssetManager>(resolution_ == "sd" ? 0.5f : 1.0f, config_.audio,
                                             config_.postNextFrame);
    assets_->setVerbose(config_.debuggerBuild);
    // Pictures decode on threads of their own; a frame's slice only makes their textures, so it
    // takes as many as its time allows.
    assets_->setSliceLimits(64, std::chrono::milliseconds(8));
    for (const std::filesystem::path& folder : assetFolders(config_.appDirectory, resolution_)) {
        assets_->enqueueFolder(folder);
    }
    if (config_.assetPictures) {
        assets_->useDecoding(std::move(config_.assetPictures));
    }

    // The engine fits its stage to the drawable itself; the splash covers the whole viewport.
    splash_ = std::make_shared<Image>(builtinPicture(*builtins_, config_.appDirectory, SPLASH));
    // The explicit size makes the splash fill the stage whatever the pixel size of its file.
    splash_->setWidth(ZorConst::STAGE_WIDTH);
    splash_->setHeight(ZorConst::STAGE_HEIGHT);
    splash_->setSmoothing(true);
    engine_.stage().addChild(splash_);
    engine_.start();  // draws the splash until the root exists
}

ZorSpriteApp::~ZorSpriteApp() = default;

std::shared_ptr<DecodeBatch> ZorSpriteApp::startDecodingBuiltins(
    const std::filesystem::path& appDirectory) {
    // The batch is read by enum value, so the paths must stand in the order SPLASH, LOADING, LOGO.
    return std::make_shared<DecodeBatch>(std::vector<std::filesystem::path>{
        builtinPath(appDirectory, SPLASH), builtinPath(appDirectory, LOADING),
        builtinPath(appDirectory, LOGO)});
}

std::shared_ptr<DecodeBatch> ZorSpriteApp::startDecodingAssets(
    const std::filesystem::path& appDirectory, int fullScreenWidth) {
    return AssetManager::startDecoding(assetFolders(appDirectory, resolutionFor(fullScreenWidth)));
}

bool ZorSpriteApp::onFrame() {
    // The root doubles as the flag for the first frame: once it is set, later calls do nothing.
    if (root_) {
        return false;
    }
    createRoot();
    return true;
}

void ZorSpriteApp::createRoot() {
    ZorRoot::Config rootConfig;
    rootConfig.dataDir = config_.dataDir;
    rootConfig.appDirectory = config_.appDirectory;
    rootConfig.settings = config_.settings;
    rootConfig.audio = config_.audio;
    rootConfig.playlist = readPlaylist(config_.appDirectory);
    rootConfig.loadingPicture = builtinPicture(*builtins_, config_.appDirectory, LOADING);
    rootConfig.logoPicture = builtinPicture(*builtins_, config_.appDirectory, LOGO);
    rootConfig.network = config_.network;
    // Both remaining pictures have been taken by now. builtinPicture() must not be called with
    // this batch after the reset, as the pointer is null from here on.
    builtins_.reset();
    root_ = std::make_shared<ZorRoot>(std::move(rootConfig));
    engine_.setRoot(root_);
    // The splash goes only after the new root is set, and before loading starts.
    if (splash_) {
        splash_->removeFromParent(true);
        splash_.reset();
    }
    root_->start(assets_);
    engine_.start();
}

void ZorSpriteApp::onAppActivate() {
    Log::debug("ZorSpriteApp - onAppActivate()");
    engine_.start();
    // There may be no player, so the pointer is checked; the engine is started either way.
    if (ZorAudioPlayer* player = ZorRoot::audioPlayer()) {
        player->pausePlay();
    }
}

void ZorSpriteApp::onAppDesactivate() {
    Log::debug("ZorSpriteApp - onAppDesactivate()");
    // The player is told before the engine stops, the reverse of the order on activation.
    if (ZorAudioPlayer* player = ZorRoot::audioPlayer()) {
        player->pausePlay();
    }
    engine_.stop();
}

}  // namespace zor
