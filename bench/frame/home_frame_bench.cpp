// One frame of the home screen as the game draws it: the loading picture and the logo under it
// as they stay all the run, the home screen with its hue-turning background, at 500 × 640
// pixels. Reports the CPU time of a frame (the display list, batching and the headless backend:
// the part of a frame the processor does whatever the GL driver), the pixels the frame fills in
// screens of 500 × 640 (what a software GL driver pays for per pixel), the draw calls and the
// objects left out because an opaque picture hides them; with cover culling on and off.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "ZorAlert.h"
#include "ZorAudioPlayer.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "ZorSpriteApp.h"
#include "game/ViewHome.h"
#include "platform/display/AssetManager.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/TextField.h"
#include "platform/display/TtfTextRasterizer.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/SilentAudio.h"

namespace {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::LogLevel;

std::shared_ptr<Texture> builtin(const std::filesystem::path& app, const char* name) {
    auto bitmap =
        ImageDecoder::decodeFile((app / "builtin" / (std::string(name) + ".png")).string());
    return bitmap ? Texture::fromBitmap(std::move(*bitmap)) : Texture::empty(1000, 1280);
}

void homeFrame(benchmark::State& state, bool culling) {
    Log::setLevel(LogLevel::Warning);
    const std::filesystem::path app = ASSET_ROOT;
    if (!std::filesystem::is_directory(app / "i" / "sd")) {
        state.SkipWithError("no generated pictures; build the zor_assets target");
        return;
    }
    const auto data = std::filesystem::temp_directory_path() / "zor-bench-home";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    TextField::setRasterizer(std::make_shared<TtfTextRasterizer>(app / "fonts"));
    {
        platform::runtime::EventLoop loop(std::make_shared<platform::runtime::ManualClock>());
        auto backend = std::make_unique<HeadlessBackend>(500, 640);
        backend->setRecordVertices(false);
        Engine engine(std::move(backend));
        engine.setFit(Stage::Fit::ShowAll);
        engine.renderSupport().setCoverCulling(culling);
        engine.start();

        auto audio = std::make_shared<platform::runtime::SilentAudio>();
        auto assets = std::make_shared<AssetManager>(0.5f, audio, nullptr);
        assets->enqueueFolder(app / "a" / "e");
        assets->enqueueFolder(app / "i" / "sd");
        zor::ZorRoot::Config config;
        config.dataDir = data;
        config.appDirectory = app;
        config.audio = audio;
        config.playlist = {"a/mp/t1.mp3", "a/mp/t2.mp3"};
        config.loadingPicture = builtin(app, "loading");
        config.logoPicture = builtin(app, "logo");
        auto root = std::make_shared<zor::ZorRoot>(config);
        engine.setRoot(root);
        root->start(assets);
        double last = 0;
        loop.addFrameHandler([&](double now) {
            engine.advanceTime((now - last) / 1000);
            last = now;
            engine.render();
        });
        loop.runFor(3000);  // loading, then the home screen (with the first-run help over it)
        if (root->viewFast()) {
            root->showHideViewFast(zor::ScreenKind::Help);  // the home screen alone
        }
        loop.runFor(3000);
        if (!dynamic_cast<zor::ViewHome*>(root->viewActive().get())) {
            state.SkipWithError("the home screen did not open");
        }
        for (auto _ : state) {
            engine.advanceTime(1.0 / 60);
            engine.render();
        }
        state.counters["screens_filled"] = engine.lastFramePixelsFilled() / (500.0 * 640);
        state.counters["draw_calls"] = engine.lastFrameDrawCalls();
        state.counters["hidden_objects"] = engine.lastFrameHidden();
        root.reset();
        engine.setRoot(nullptr);
        zor::ZorRoot::resetServices();
    }
    TextField::setRasterizer(nullptr);
    std::filesystem::remove_all(data);
}

void BM_HomeScreenFrame(benchmark::State& state) {
    homeFrame(state, true);
}
void BM_HomeScreenFrameWithoutCulling(benchmark::State& state) {
    homeFrame(state, false);
}
BENCHMARK(BM_HomeScreenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HomeScreenFrameWithoutCulling)->Unit(benchmark::kMicrosecond);

}  // namespace
