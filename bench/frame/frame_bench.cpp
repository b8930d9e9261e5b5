#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <memory>
#include <string>

#include "GameDriver.h"
#include "game/Fixo.h"
#include "game/ViewPlay.h"
#include "platform/display/AssetManager.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/Image.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/display/TtfTextRasterizer.h"
#include "platform/runtime/Log.h"

namespace {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::LogLevel;

// Pixels the frame last presented filled, over the drawable's pixels: every quad of every draw
// call, mapped from its pass's units to the pass's viewport. A quad's corners come top-left,
// top-right, bottom-left, bottom-right, so its area is the cross product of two edges.
double screensFilled(const HeadlessBackend& backend) {
    const HeadlessBackend::Frame& frame = backend.lastFrame();
    double pixels = 0;
    for (const HeadlessBackend::DrawRecord& draw : frame.draws) {
        const auto pass = std::find_if(frame.passes.begin(), frame.passes.end(),
                                       [&](const auto& p) { return p.target == draw.target; });
        if (pass == frame.passes.end() || pass->unitsWidth <= 0 || pass->unitsHeight <= 0) {
            continue;
        }
        const double pixelsPerUnit =
            (static_cast<double>(pass->viewport.width) / pass->unitsWidth) *
            (static_cast<double>(pass->viewport.height) / pass->unitsHeight);
        for (std::size_t i = 0; i + 3 < draw.vertices.size(); i += 4) {
            const Vertex& topLeft = draw.vertices[i];
            const Vertex& topRight = draw.vertices[i + 1];
            const Vertex& bottomLeft = draw.vertices[i + 2];
            const double area = std::abs((topRight.x - topLeft.x) * (bottomLeft.y - topLeft.y) -
                                         (topRight.y - topLeft.y) * (bottomLeft.x - topLeft.x));
            pixels += area * pixelsPerUnit;
        }
    }
    return pixels / (static_cast<double>(backend.drawableWidth()) * backend.drawableHeight());
}

// Measures: frames of the real play screen in the theme given as the argument (against the
// computer) under the game's root, on a headless drawable the size of the stage shown whole at
// 1080 pixels wide (1080 x 1382, so that a screen of fill is the stage's own pixels), drawn as
// the game draws it (see-through shades folded into what lies below them, margins trimmed): the
// frame's game work and drawing, the draw calls it makes (the goal is at most 8) and the pixels
// it fills, in screens. The counts are of frames drawn before the timing, so that they never
// depend on how long the benchmark runs: "draw_calls" and "fill_screens" once the screen's
// entrance is over, the "alert_" ones once the first minute of play has shown its achievement
// alert above the screen (where the timed frames then go on, as the game draws them); the
// "_untrimmed" fills are of the same frame with the pictures' transparent margins drawn, the
// "_unfolded" ones with the shades drawn ("shades_folded" counts those the game's frame folds).
void BM_FrameOfThePlayScreen(benchmark::State& state) {
    Log::setLevel(LogLevel::Warning);
    TextField::setRasterizer(
        std::make_shared<TtfTextRasterizer>(std::filesystem::path(ASSET_ROOT) / "fonts"));
    auto backend = std::make_unique<HeadlessBackend>(1080, 1382);
    HeadlessBackend& headless = *backend;
    {
        zor::gametest::GameDriver game(std::move(backend), "hd");
        const auto count = [&](const std::string& prefix) {
            auto& support = game.engine().renderSupport();
            support.setShadeFolding(true);
            support.setMarginTrimming(true);
            game.engine().render();
            state.counters[prefix + "draw_calls"] =
                static_cast<double>(headless.drawCalls().size());
            state.counters[prefix + "fill_screens"] = screensFilled(headless);
            state.counters[prefix + "shades_folded"] =
                static_cast<double>(support.lastFrameShadesFolded());
            support.setMarginTrimming(false);
            game.engine().render();
            state.counters[prefix + "fill_screens_untrimmed"] = screensFilled(headless);
            support.setMarginTrimming(true);
            support.setShadeFolding(false);
            game.engine().render();
            state.counters[prefix + "fill_screens_unfolded"] = screensFilled(headless);
            state.counters[prefix + "draw_calls_unfolded"] =
                static_cast<double>(headless.drawCalls().size());
            support.setShadeFolding(true);
        };
        game.profile().data().currentTema = static_cast<int>(state.range(0));
        // Held already, as by anyone who plays in the fourth theme after its first time, so
        // that opening it shows no alert.
        game.profile().data().achivsConq[zor::Fixo::ACHIV_GUMP] = true;
        if (game.open<zor::ViewPlay>(zor::ScreenKind::Play) == nullptr) {
            state.SkipWithError("the play screen did not open");
            return;
        }
        game.advance(1000);  // the screen's entrance is over, as in play
        count("");
        game.advance(zor::ViewPlay::PLAY_TIME_MS);
        if (!game.alert().isShown()) {
            state.SkipWithError("the first minute of play showed no alert");
            return;
        }
        count("alert_");
        for (auto _ : state) {
            game.frame();
        }
    }
    TextField::setRasterizer(nullptr);
}
BENCHMARK(BM_FrameOfThePlayScreen)
    ->ArgName("theme")
    ->DenseRange(1, 4)
    ->Unit(benchmark::kMicrosecond);

// Measures: finding where something can be seen in a picture, which its first drawing does once
// (and a text field's again when its text changes): the built-in logo, 1000 x 1280 and mostly
// see-through, drawn over every screen; "bands" is how many quads it then draws as.
void BM_VisibleBandsOfTheLogo(benchmark::State& state) {
    const auto bitmap =
        ImageDecoder::decodeFile(std::filesystem::path(ASSET_ROOT) / "builtin" / "logo.png");
    if (!bitmap) {
        state.SkipWithError("no built-in logo; build the assets");
        return;
    }
    std::size_t bands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto texture = Texture::fromBitmap(*bitmap);
        state.ResumeTiming();
        bands = texture->visibleBands().size();
        benchmark::DoNotOptimize(bands);
    }
    state.counters["bands"] = static_cast<double>(bands);
}
BENCHMARK(BM_VisibleBandsOfTheLogo)->Unit(benchmark::kMillisecond);

// Measures: loading every "hd" picture and sound effect into an asset manager, as start-up does.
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
