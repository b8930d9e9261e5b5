// zor: the game's process. Reads the command line and settings, opens the window (and stops
// with a clear message when there is no display), wires the window's events and the frame clock of
// the event loop to the display list, and hands the screen to ZorSpriteApp.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/signal_set.hpp>
#include <nlohmann/json.hpp>

#include "ProfileRecord.h"
#include "ZorAudioPlayer.h"
#include "ZorOptions.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "ZorSettings.h"
#include "ZorSpriteApp.h"
#include "game/ViewHome.h"
#include "online/OnlineNetwork.h"
#include "platform/controls/ImageFetcher.h"
#include "platform/controls/ImageLoader.h"
#include "platform/display/Engine.h"
#include "platform/display/Screenshot.h"
#include "platform/display/TextField.h"
#include "platform/display/TtfTextRasterizer.h"
#include "platform/display/Window.h"
#include "platform/runtime/AppDirectory.h"
#include "platform/runtime/Audio.h"
#include "platform/runtime/DeferredAudio.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SystemInfo.h"
#include "utils/velloro/Velloro.h"

namespace {

using namespace platform::display;

// The colour around the stage in a window of another shape: the dark of the game's pictures.
constexpr std::uint32_t kBackdrop = 0x0b0820;
// How often the loop looks at a minimised window.
constexpr double kIdleFrameMs = 250;
using platform::runtime::Log;
using platform::runtime::logLine;

int dumpProfile(const std::filesystem::path& dataDir) {
    std::string error;
    std::optional<zor::ProfileRecord> record = zor::ZorProfile::readStored(dataDir, error);
    if (!error.empty()) {
        std::cerr << "zor: " << error << "\n";
        return 1;
    }
    if (!record) {
        std::cerr << "zor: no profile is stored in " << dataDir.string()
                  << "; these are the values a first start writes\n";
        record = zor::ZorProfile::defaults();
    }
    std::cout << record->toJson().dump(2) << "\n";
    return 0;
}

int importProfile(const std::filesystem::path& dataDir, const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "zor: cannot read " << file.string() << "\n";
        return 1;
    }
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        std::cerr << "zor: " << file.string() << " is not JSON\n";
        return 1;
    }
    std::string error;
    const std::optional<zor::ProfileRecord> record = zor::ProfileRecord::fromJson(json, error);
    if (!record) {
        std::cerr << "zor: " << file.string() << " is refused: " << error
                  << "; the stored profile is unchanged\n";
        return 1;
    }
    if (!zor::ZorProfile::writeStored(dataDir, *record, error)) {
        std::cerr << "zor: the profile could not be stored: " << error << "\n";
        return 1;
    }
    std::cerr << "zor: the profile of " << file.string() << " is stored in " << dataDir.string()
              << "\n";
    return 0;
}

std::filesystem::path fontFolder(const std::filesystem::path& appDirectory) {
    const auto beside = appDirectory / "fonts";
    return std::filesystem::exists(beside) ? beside : TtfTextRasterizer::defaultFontDir();
}

// The window and its renderer; none when there is no display to open a window on.
struct Surface {
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderBackend> backend;
};

std::optional<Surface> openSurface(const zor::ZorOptions& options) {
    std::string error;
    Surface surface;
    surface.window = Window::open("Zor", options.windowWidth, options.windowHeight, error);
    if (!surface.window) {
        // Nobody would see the game, and a screenshot would be blank: say so and stop.
        std::cerr << "zor: no display to open a window on (" << error << ").\n"
                  << "Run the game on a desktop, or under a virtual X server (package xvfb):\n"
                  << "  xvfb-run zor --screenshot shot.png\n";
        return std::nullopt;
    }
    surface.backend = surface.window->takeBackend();
    return surface;
}

std::filesystem::path applicationFolder(const zor::ZorOptions& options) {
    if (options.appDir) {
        return *options.appDir;
    }
    return platform::runtime::AppDirectory::dataFolder(platform::runtime::AppDirectory::path(), "a",
                                                       ZOR_INSTALLED_DATA);
}

// SIGTERM and SIGINT end the loop, and with it the game, as closing the window does.
void stopOnSignals(boost::asio::signal_set& signals, platform::runtime::EventLoop& loop) {
    signals.async_wait([&loop](const boost::system::error_code& failed, int signal) {
        if (!failed) {
            Log::info(logLine("zor: signal ", signal, ", closing"));
            loop.stop();
        }
    });
}

// Everything on the network (photos, the reachability probe, the social service, the backend)
// goes through one client on the one loop.
std::shared_ptr<platform::runtime::HttpClient> openNetwork(platform::runtime::EventLoop& loop) {
    auto http = std::make_shared<platform::runtime::HttpClient>(loop);
    platform::controls::ImageLoader::setDefaultFetcher(
        platform::controls::makeImageFetcher(loop, *http));
    return http;
}

// The pictures that decode on threads of their own while the window opens.
struct EarlyPictures {
    std::shared_ptr<DecodeBatch> builtins;
    std::shared_ptr<DecodeBatch> assets;
};

// The built-in pictures and those of the asset folders. The resolution is the one of a drawable
// as large as the window asked for; a high-density screen that doubles it makes the loading
// decode the other pictures itself.
EarlyPictures startDecoding(const std::filesystem::path& appDirectory,
                            const zor::ZorOptions& options) {
    EarlyPictures pictures;
    pictures.builtins = zor::ZorSpriteApp::startDecodingBuiltins(appDirectory);
    pictures.assets = zor::ZorSpriteApp::startDecodingAssets(appDirectory, options.windowWidth);
    return pictures;
}

// A desktop window may have any shape: the whole stage shows, centred and scaled to fit, on a
// dark backdrop, so that every button can be reached.
void fitToWindow(Engine& engine) {
    engine.stage().setColor(kBackdrop);
    engine.setFit(Stage::Fit::ShowAll);
}

zor::ZorSpriteApp::Config appConfig(platform::runtime::EventLoop& loop,
                                    const std::shared_ptr<platform::runtime::HttpClient>& http,
                                    const std::filesystem::path& appDirectory,
                                    const std::filesystem::path& dataDir,
                                    const zor::ZorSettings& settings,
                                    std::shared_ptr<platform::runtime::Audio> audio,
                                    EarlyPictures pictures) {
    const platform::runtime::SystemInfo system = platform::runtime::SystemInfo::current();
    zor::ZorSpriteApp::Config config;
    config.appDirectory = appDirectory;
    config.dataDir = dataDir;
    config.settings = settings;
    config.audio = std::move(audio);
    config.postNextFrame = [&loop](std::function<void()> fn) { loop.post(std::move(fn)); };
    config.manufacturer = system.manufacturer;
    config.builtinPictures = std::move(pictures.builtins);
    config.assetPictures = std::move(pictures.assets);
    config.debuggerBuild = system.isDebugger;
    config.network = zor::makeRuntimeNetwork(loop, http, settings, dataDir);
    return config;
}

// The window's events, read before each frame: quitting ends the loop, and a minimised or
// hidden window is only looked at now and then.
void pumpWindowEvents(platform::runtime::EventLoop& loop, Window& window, Engine& engine,
                      zor::ZorSpriteApp& app, double frameMs) {
    loop.addPump([&loop, &window, &engine, &app, frameMs] {
        for (const InputEvent& event : window.pollEvents()) {
            if (std::holds_alternative<QuitRequested>(event)) {
                loop.stop();
            } else if (std::holds_alternative<Activated>(event)) {
                loop.setFrameInterval(frameMs);
                app.onAppActivate();
            } else if (std::holds_alternative<Deactivated>(event)) {
                engine.handleInput(event);
                app.onAppDesactivate();
                // Minimised or hidden: nothing is drawn, the loop only looks in now and then.
                loop.setFrameInterval(kIdleFrameMs);
            } else {
                engine.handleInput(event);
            }
        }
    });
}

// What each frame of the loop does: advance the display list, draw what changed, note when the
// home screen first stands, and take the screenshot that was asked for (which ends the run).
class FrameStep {
  public:
    FrameStep(const zor::ZorOptions& options, platform::runtime::EventLoop& loop, Engine& engine,
              zor::ZorSpriteApp& app)
        : options_(options),
          loop_(loop),
          engine_(engine),
          app_(app),
          startMs_(loop.nowMs()),
          lastFrameMs_(startMs_) {}

    void operator()(double nowMs) {
        if (!engine_.isStarted()) {
            lastFrameMs_ = nowMs;  // no time passes for the display list while it is stopped
            return;
        }
        if (app_.onFrame()) {
            lastFrameMs_ = nowMs;  // the root was made: its loading goes first, drawing follows
            return;
        }
        engine_.advanceTime((nowMs - lastFrameMs_) / 1000.0);
        lastFrameMs_ = nowMs;
        const bool screenshotDue = options_.screenshot && !screenshotTaken_ &&
                                   nowMs - startMs_ >= options_.screenshotAfterMs;
        // A screen that does not move is not drawn again: the window keeps showing it.
        if (screenshotDue) {
            engine_.render();
        } else {
            engine_.renderIfChanged();
        }
        noteHomeDrawn(nowMs);
        if (screenshotDue) {
            takeScreenshot();
        }
    }

    bool screenshotFailed() const { return screenshotFailed_; }

  private:
    void noteHomeDrawn(double nowMs) {
        if (!homeDrawn_ && app_.root() &&
            dynamic_cast<zor::ViewHome*>(app_.root()->viewActive().get()) != nullptr) {
            // The home screen is on the screen and takes input from the next event pump on.
            homeDrawn_ = true;
            Log::debug(logLine("zor: the home screen is drawn, ", nowMs - startMs_,
                               " ms after the loop started"));
        }
    }

    void takeScreenshot() {
        screenshotTaken_ = true;
        std::string error;
        if (writePng(engine_.backend().readPixels(0), *options_.screenshot, error)) {
            Log::info(logLine("zor: screenshot written to ", options_.screenshot->string()));
        } else {
            std::cerr << "zor: the screenshot " << options_.screenshot->string()
                      << " could not be written: " << error << "\n";
            screenshotFailed_ = true;
        }
        loop_.stop();
    }

    const zor::ZorOptions& options_;
    platform::runtime::EventLoop& loop_;
    Engine& engine_;
    zor::ZorSpriteApp& app_;
    const double startMs_;
    double lastFrameMs_;
    bool screenshotTaken_ = false;
    bool screenshotFailed_ = false;
    bool homeDrawn_ = false;
};

// After the loop: the music stops, the profile is saved, and the services and the network let
// go while the loop still stands.
void shutDown(platform::runtime::Audio& audio, platform::runtime::HttpClient& http) {
    audio.stopMusic();
    if (zor::ZorProfile* profile = zor::ZorRoot::prof()) {
        profile->saveData();
    }
    zor::ZorRoot::resetServices();
    platform::controls::ImageLoader::setDefaultFetcher({});
    // The backend client's static entry holds the HTTP client: it lets go while the loop stands.
    velloro::Velloro::configure(velloro::ClientSettings());
    http.shutdown();
    Log::info("zor: closed");
}

int runGame(const zor::ZorOptions& options, const std::filesystem::path& dataDir,
            const zor::ZorSettings& settings) {
    const std::filesystem::path appDirectory = applicationFolder(options);
    Log::info(logLine("zor: application folder ", appDirectory.string(), ", data folder ",
                      dataDir.string()));

    platform::runtime::EventLoop loop;
    boost::asio::signal_set signals(loop.io(), SIGTERM, SIGINT);
    stopOnSignals(signals, loop);
    const std::shared_ptr<platform::runtime::HttpClient> http = openNetwork(loop);

    EarlyPictures pictures = startDecoding(appDirectory, options);
    std::optional<Surface> opened = openSurface(options);
    if (!opened) {
        return 1;
    }
    Surface& surface = *opened;
    // The sound device opens on a thread of its own while start-up goes on, and nothing waits
    // for it. It starts after the window: SDL's subsystems are not started from two threads at
    // once.
    std::shared_ptr<platform::runtime::Audio> audio =
        std::make_shared<platform::runtime::DeferredAudio>();
    TextField::setRasterizer(std::make_shared<TtfTextRasterizer>(fontFolder(appDirectory)));

    const int width = surface.backend->drawableWidth();
    const int height = surface.backend->drawableHeight();
    Engine engine(std::move(surface.backend));
    fitToWindow(engine);
    zor::ZorSpriteApp app(
        engine, width, height,
        appConfig(loop, http, appDirectory, dataDir, settings, audio, std::move(pictures)));

    // Frames come at the display's refresh rate at most, 60 a second where it is unknown.
    const double frameMs = Window::frameIntervalMs(surface.window->refreshRate());
    loop.setFrameInterval(frameMs);
    Log::info(logLine("zor: a frame every ", frameMs, " ms"));
    // The end of a track reaches the music player from here.
    loop.addPump([&audio] { audio->poll(); });
    pumpWindowEvents(loop, *surface.window, engine, app, frameMs);
    FrameStep frames(options, loop, engine, app);
    loop.addFrameHandler([&frames](double nowMs) { frames(nowMs); });

    loop.run();

    shutDown(*audio, *http);
    return frames.screenshotFailed() ? 1 : 0;
}

// A screenshot that cannot be written is known before the window opens when its folder is
// missing: the game says so at once rather than after running for nothing.
bool screenshotFolderExists(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code failed;
    return folder.empty() || std::filesystem::is_directory(folder, failed);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    zor::ZorOptions options;
    std::string error;
    if (!zor::ZorOptions::parse(args, options, error)) {
        std::cerr << error;
        return 2;
    }
    if (options.help) {
        std::cout << zor::ZorOptions::usage();
        return 0;
    }
    if (options.version) {
        std::cout << "zor " << ZOR_VERSION << "\n";
        return 0;
    }
    platform::runtime::Log::setLevel(options.logLevel);

    const std::filesystem::path dataDir =
        options.dataDir.empty() ? zor::ZorOptions::defaultDataDir() : options.dataDir;
    std::error_code failed;
    std::filesystem::create_directories(dataDir, failed);
    if (failed) {
        std::cerr << "zor: cannot create the data folder " << dataDir.string() << ": "
                  << failed.message() << "\n";
        return 1;
    }

    if (options.dumpProfile) {
        return dumpProfile(dataDir);
    }
    if (options.screenshot && !screenshotFolderExists(*options.screenshot)) {
        std::cerr << "zor: the screenshot " << options.screenshot->string()
                  << " cannot be written: its folder does not exist\n";
        return 1;
    }
    if (options.importProfile) {
        return importProfile(dataDir, *options.importProfile);
    }

    const std::filesystem::path settingsFile =
        options.settingsFile ? *options.settingsFile : dataDir / "settings.json";
    std::optional<zor::ZorSettings> settings = zor::ZorSettings::load(settingsFile, error);
    if (!settings) {
        std::cerr << "zor: " << settingsFile.string() << ": " << error << "\n";
        return 2;
    }
    settings->reduceMotion = settings->reduceMotion || options.reduceMotion;
    return runGame(options, dataDir, *settings);
}
