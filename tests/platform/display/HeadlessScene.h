#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/TextRasterizer.h"
#include "platform/runtime/Log.h"

namespace platform::display::testing {

// An engine on the headless backend, started, with a window of the given drawable size.
struct HeadlessScene {
    explicit HeadlessScene(int drawableWidth = 1000, int drawableHeight = 1280) {
        auto owned = std::make_unique<HeadlessBackend>(drawableWidth, drawableHeight);
        backend = owned.get();
        engine = std::make_unique<Engine>(std::move(owned));
        engine->start();
    }

    Stage& stage() { return engine->stage(); }
    // Draws a frame and returns its draw calls.
    const std::vector<HeadlessBackend::DrawRecord>& frame() {
        engine->render();
        return backend->drawCalls();
    }
    // Presses and releases the mouse at window pixels.
    void click(float x, float y) {
        engine->handleInput(PointerDown{0, x, y});
        engine->handleInput(PointerUp{0, x, y});
    }

    HeadlessBackend* backend = nullptr;
    std::unique_ptr<Engine> engine;
};

// A rasterizer that counts its work and paints the whole box opaque white.
class CountingRasterizer : public TextRasterizer {
  public:
    std::vector<std::string> layoutLines(std::string_view text, const TextStyle&, float) override {
        return {std::string(text)};
    }
    Bitmap rasterize(std::string_view text, const TextStyle&, float boxWidth, float boxHeight,
                     float scale) override {
        ++calls;
        lastScale = scale;
        lastText = std::string(text);
        return Bitmap::filled(static_cast<int>(boxWidth * scale + 0.999f),
                              static_cast<int>(boxHeight * scale + 0.999f), 0xffffffff);
    }

    int calls = 0;
    float lastScale = 0;
    std::string lastText;
};

// Collects log lines while it lives.
class LogCapture {
  public:
    LogCapture() { platform::runtime::Log::setSink(&LogCapture::collect, this); }
    ~LogCapture() { platform::runtime::Log::setSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // How many lines contain `part`.
    int count(const std::string& part) const {
        int n = 0;
        for (const auto& line : lines) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> lines;

  private:
    static void collect(platform::runtime::LogLevel, std::string_view line, void* context) {
        static_cast<LogCapture*>(context)->lines.emplace_back(line);
    }
};

}  // namespace platform::display::testing
