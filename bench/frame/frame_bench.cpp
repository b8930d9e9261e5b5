#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/display/AssetManager.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/Image.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/display/TtfTextRasterizer.h"
#include "platform/runtime/Log.h"

namespace {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::LogLevel;

// A picture of its own colour for each of a screen's few distinct pictures.
std::shared_ptr<Texture> picture(int index) {
    const std::uint32_t rgba = 0x204080ffu + static_cast<std::uint32_t>(index) * 0x1f3d5b00u;
    return Texture::fromBitmap(Bitmap::filled(96, 96, rgba | 0xff));
}

// A busy screen: 50 pictures (drawn from 10 distinct ones), 12 text fields and, over all of it,
// the hue filter that the loading, home and play screens turn every frame.
std::shared_ptr<Sprite> busyScreen() {
    auto screen = std::make_shared<Sprite>();
    std::shared_ptr<Texture> pictures[10];
    for (int i = 0; i < 10; ++i) {
        pictures[i] = picture(i);
    }
    for (int i = 0; i < 50; ++i) {
        auto image = std::make_shared<Image>(pictures[i % 10]);
        image->setPosition(static_cast<float>(i % 8) * 120, static_cast<float>(i / 8) * 120);
        image->setRotation(static_cast<float>(i) * 0.1f);
        screen->addChild(image);
    }
    TextStyle style;
    style.size = 40;
    for (int i = 0; i < 12; ++i) {
        auto text = std::make_shared<TextField>(
            600, 60, "LIZARD poisons SPOCK " + std::to_string(i), style, 0xffcc00);
        text->setPosition(200, 800 + static_cast<float>(i) * 38);
        screen->addChild(text);
    }
    ColorMatrix hue;
    hue.adjustHue(-0.52f);
    screen->setFilter(std::make_shared<ColorMatrixFilter>(hue));
    return screen;
}

void BM_FrameOfABusyScreen(benchmark::State& state) {
    Log::setLevel(LogLevel::Warning);
    TextField::setRasterizer(std::make_shared<TtfTextRasterizer>());
    auto backend = std::make_unique<HeadlessBackend>(1080, 1920);
    backend->setRecordVertices(false);
    Engine engine(std::move(backend));
    engine.setRoot(busyScreen());
    engine.start();
    engine.render();  // packs the atlas and rasterises the texts once

    for (auto _ : state) {
        engine.advanceTime(1.0 / 60);
        engine.render();
    }
    // What batching achieves: few calls however many objects (the goal is at most 8).
    state.counters["draw_calls"] = engine.lastFrameDrawCalls();
    TextField::setRasterizer(nullptr);
}
BENCHMARK(BM_FrameOfABusyScreen)->Unit(benchmark::kMicrosecond);

void BM_LoadHdAssets(benchmark::State& state) {
    Log::setLevel(LogLevel::Warning);
    const std::filesystem::path root = ASSET_ROOT;
    if (!std::filesystem::is_directory(root / "i" / "hd")) {
        state.SkipWithError(
            ("no hd pictures under " + root.string() + "; build the assets").c_str());
        return;
    }
    std::size_t textures = 0;
    for (auto _ : state) {
        AssetManager assets(1.0f, nullptr, nullptr);
        assets.enqueueFolder(root / "i" / "hd");
        assets.enqueueFolder(root / "a" / "e");
        bool done = false;
        assets.loadQueue([&done](double ratio) { done = done || ratio >= 1.0; });
        benchmark::DoNotOptimize(done);
        textures = assets.textureNames().size();
    }
    state.counters["textures"] = static_cast<double>(textures);
}
BENCHMARK(BM_LoadHdAssets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
