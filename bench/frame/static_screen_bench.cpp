// The processor share of a screen that does not move, under the real GL renderer: the game's
// screens in a hidden window of 1000 x 1280 pixels (the "hd" pictures), frames paced as the game
// paces them (one a 60th of a second on the game's clock), each frame the display list's work
// and then either a frame drawn only when what it shows changed (as the game draws) or one drawn
// every time (as it drew before). Run it under a virtual X server with the software renderer:
//   LIBGL_ALWAYS_SOFTWARE=1 scripts/with-xvfb build/bench/bench_frame --benchmark_filter=Static
// "core_share" is the process's processor time (every thread, the GL driver's included) over
// the frames' time at 60 a second: 1 is one whole core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "GameDriver.h"
#include "ZorAlert.h"
#include "game/ViewHome.h"
#include "platform/display/TextField.h"
#include "platform/display/TtfTextRasterizer.h"
#include "platform/display/Window.h"
#include "platform/runtime/Log.h"

namespace {

using namespace platform::display;
using zor::ScreenKind;
using zor::gametest::GameDriver;

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The screens, each put up on a returning player's home screen.
const std::function<void(GameDriver&)> kScreens[] = {
    [](GameDriver& game) { game.root().showHideViewFast(ScreenKind::Help); },
    [](GameDriver& game) { game.root().showHideViewFast(ScreenKind::About); },
    [](GameDriver& game) {
        game.profile().setReduceMotion(true);
        game.alert().showAlert("no connection...", true);
    },
    [](GameDriver&) {},  // the home screen itself, its hue turning
};
const char* const kScreenNames[] = {"help", "about", "alert over the resting home screen", "home"};

void BM_StaticScreen(benchmark::State& state) {
    const int screen = static_cast<int>(state.range(0));
    const bool onlyChanges = state.range(1) != 0;
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Error);
    Window::Options options;
    options.title = "zor bench";
    options.width = 1000;
    options.height = 1280;
    options.hidden = true;
    options.vsync = false;
    std::string error;
    std::unique_ptr<Window> window = Window::open(options, error);
    if (!window) {
        state.SkipWithError(("no GL window (run it under scripts/with-xvfb): " + error).c_str());
        return;
    }
    TextField::setRasterizer(
        std::make_shared<TtfTextRasterizer>(std::filesystem::path(ASSET_ROOT) / "fonts"));
    {
        GameDriver game(window->takeBackend(), "hd");
        game.setDrawFrames(false);
        game.profile().data().score = 1234;  // a returning player: no first-run help
        game.open<zor::ViewHome>(ScreenKind::Home);
        kScreens[screen](game);
        // Past the entrance: the tweens and scrolls come to rest.
        for (int frame = 0; frame < 150; ++frame) {
            game.frame();
            game.engine().render();
        }
        const double started = processSeconds();
        long frames = 0;
        long drawn = 0;
        for (auto _ : state) {
            game.frame();
            if (onlyChanges) {
                drawn += game.engine().renderIfChanged() ? 1 : 0;
            } else {
                game.engine().render();
                ++drawn;
            }
            ++frames;
        }
        const double seconds = processSeconds() - started;
        state.counters["core_share"] = seconds / (static_cast<double>(frames) / 60.0);
        state.counters["frames_drawn"] = static_cast<double>(drawn) / static_cast<double>(frames);
        state.SetLabel(std::string(kScreenNames[screen]) +
                       (onlyChanges ? ", drawn on change" : ", drawn every frame"));
    }
    TextField::setRasterizer(nullptr);
}

}  // namespace

BENCHMARK(BM_StaticScreen)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
