#pragma once

// A driver for game tests: the real root and screens on the headless renderer, the event loop on
// a manual clock, the generated pictures and sounds, and the game's services over a profile in a
// fresh folder. A test opens a screen, taps buttons by name (a real touch, hit-tested on the
// stage), presses keys, advances time and reads texts:
//
//     GameDriver game;
//     game.profile().data().score = 10;          // set up the profile before opening
//     auto* play = game.open<ViewPlay>(ScreenKind::Play);
//     EXPECT_TRUE(game.tap("100"));              // false when the touch did not trigger it
//     game.advance(500);                         // runtime timers, tweens and frames
//     EXPECT_EQ(game.text("txfFrase"), "ROCK breaks SCISSORS");
//
// Screens are made by the root as in the game; useScreen() replaces how one kind is made (a play
// screen with scripted random numbers, say). Sounds are recorded by name (effects()).

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProfileRecord.h"
#include "ZorAlert.h"
#include "ZorAudioPlayer.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "game/Screen.h"
#include "game/ViewAbout.h"
#include "game/ViewHelp.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"
#include "platform/display/AssetManager.h"
#include "platform/display/Button.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/display/TextField.h"
#include "platform/runtime/Audio.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/SilentAudio.h"

namespace zor::gametest {

// Sound output that remembers the names of the effects played (the file name without its
// extension, as the asset manager names them); music goes to a SilentAudio.
class RecordingAudio final : public platform::runtime::Audio {
  public:
    bool hasDevice() const override { return false; }
    std::shared_ptr<platform::runtime::SoundEffect> loadEffect(const std::string& path) override {
        if (!std::filesystem::is_regular_file(path)) {
            return nullptr;
        }
        return std::make_shared<Effect>(std::filesystem::path(path).stem().string());
    }
    void playEffect(const platform::runtime::SoundEffect& effect) override {
        if (const auto* named = dynamic_cast<const Effect*>(&effect)) {
            effects_.push_back(named->name);
        }
    }
    void playMusic(const std::string& path, int repeatCount,
                   std::function<void()> onComplete) override {
        music_.playMusic(path, repeatCount, std::move(onComplete));
    }
    void stopMusic() override { music_.stopMusic(); }
    bool musicPlaying() const override { return music_.musicPlaying(); }
    void poll() override { music_.poll(); }

    // The effects played since the last clear, oldest first.
    const std::vector<std::string>& effects() const { return effects_; }
    void clearEffects() { effects_.clear(); }
    platform::runtime::SilentAudio& music() { return music_; }

  private:
    struct Effect : platform::runtime::SoundEffect {
        explicit Effect(std::string n) : name(std::move(n)) {}
        std::string name;
    };
    std::vector<std::string> effects_;
    platform::runtime::SilentAudio music_;
};

// Random numbers given in advance: each call takes the next one, then `fallback` once they run
// out. Copies share the queue, so a test can add numbers after handing the source to a screen.
class ScriptedRandom {
  public:
    explicit ScriptedRandom(double fallback = 0) : state_(std::make_shared<State>()) {
        state_->fallback = fallback;
    }
    ScriptedRandom& then(double value) {
        state_->values.push_back(value);
        return *this;
    }
    double operator()() const {
        if (state_->values.empty()) {
            return state_->fallback;
        }
        const double value = state_->values.front();
        state_->values.pop_front();
        return value;
    }
    std::size_t left() const { return state_->values.size(); }

  private:
    struct State {
        std::deque<double> values;
        double fallback = 0;
    };
    std::shared_ptr<State> state_;
};

class GameDriver {
  public:
    static constexpr float STAGE_WIDTH = 1000;
    static constexpr float STAGE_HEIGHT = 1280;
    static constexpr double FRAME_MS = 1000.0 / 60.0;

    using MakeScreen = std::function<std::shared_ptr<platform::display::DisplayObject>()>;

    // On the headless renderer with the "sd" pictures; or on `backend` (a real window, say) with
    // the pictures of `resolution` ("sd" or "hd").
    explicit GameDriver(std::unique_ptr<platform::display::RenderBackend> backend = nullptr,
                        const std::string& resolution = "sd")
        : dataDir_(freshFolder()), resolution_(resolution) {
        audio().clearEffects();
        if (!backend) {
            backend = std::make_unique<platform::display::HeadlessBackend>(
                static_cast<int>(STAGE_WIDTH), static_cast<int>(STAGE_HEIGHT));
        }
        engine_ = std::make_unique<platform::display::Engine>(std::move(backend), STAGE_WIDTH,
                                                              STAGE_HEIGHT);
        // As the game's window fits it.
        engine_->stage().setColor(0x0b0820);
        engine_->setFit(platform::display::Stage::Fit::ShowAll);
        engine_->start();
        loop_.addFrameHandler([this](double nowMs) {
            engine_->advanceTime((nowMs - lastFrameMs_) / 1000.0);
            lastFrameMs_ = nowMs;
            if (drawFrames_) {
                engine_->render();
            }
        });

        profile_ = std::make_shared<ZorProfile>(dataDir_);
        alert_ = std::make_shared<ZorAlert>();
        ZorRoot::installServices(
            sharedAssets(resolution_), profile_, std::make_shared<ZorConnPF>(),
            std::make_shared<ZorAudioPlayer>(
                audioShared(), std::vector<std::string>{"a/mp/t1.mp3", "a/mp/t2.mp3"}, ASSET_ROOT),
            alert_);
        ZorRoot::setScreenFactory([this](ScreenKind kind) { return makeScreen(kind); });

        ZorRoot::Config config;
        config.dataDir = dataDir_;
        config.appDirectory = ASSET_ROOT;
        config.audio = audioShared();
        root_ = std::make_shared<ZorRoot>(std::move(config));
        engine_->setRoot(root_);
        // As after loading: the alert is the root's topmost child, screens go beneath it.
        root_->addChild(alert_);
        engine_->stage().addEventListener(platform::display::Event::KeyDown,
                                          [this](platform::display::Event& event) {
                                              if (const auto* key = event.dataAs<std::string>()) {
                                                  root_->handleKey(*key);
                                              }
                                          });
    }

    ~GameDriver() {
        // The screens go first, while the loop whose timers they hold still exists.
        root_.reset();
        engine_.reset();
        ZorRoot::resetServices();
        profile_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }

    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    // Makes the screens of `kind` with `make` from now on (instead of the game's default).
    void useScreen(ScreenKind kind, MakeScreen make) { factories_[kind] = std::move(make); }

    // Switches the root's active screen to a new one of `kind` and runs one frame; the screen,
    // or null when it is not a T.
    template <typename T = Screen>
    T* open(ScreenKind kind) {
        root_->setViewActive(kind);
        frame();
        return active<T>();
    }
    template <typename T = Screen>
    T* active() const {
        return dynamic_cast<T*>(root_->viewActive().get());
    }
    template <typename T = Screen>
    T* overlay() const {
        return dynamic_cast<T*>(root_->viewFast().get());
    }

    // Touches the centre of the button named `name` (down, then up) as a finger would: the
    // stage's hit test decides what gets it. True when that button was triggered.
    bool tap(const std::string& name) {
        auto button = findShared<platform::display::Button>(name);
        if (!button) {
            ADD_FAILURE() << "no button named " << name;
            return false;
        }
        bool triggered = false;
        const auto id =
            button->addEventListener(platform::display::Event::Triggered,
                                     [&](platform::display::Event&) { triggered = true; });
        const platform::display::Rectangle bounds = button->getBounds(&engine_->stage());
        // The window reports pixels: the centre goes through the viewport the stage is fitted to.
        const platform::display::Viewport& viewport = engine_->viewport();
        const float factor = engine_->contentScaleFactor();
        const float x = viewport.x + (bounds.x + bounds.width / 2) * factor;
        const float y = viewport.y + (bounds.y + bounds.height / 2) * factor;
        engine_->handleInput(platform::display::PointerDown{0, x, y});
        // Held down by this touch: the release on the same spot triggers it. A button whose own
        // handler disposes it (a screen left) drops the listener above before it runs.
        const bool pressed = button->isDown() && button->enabled();
        engine_->handleInput(platform::display::PointerUp{0, x, y});
        button->removeEventListener(platform::display::Event::Triggered, id);
        return triggered || pressed;
    }

    // A key pressed on the desktop ("Escape", "Return", "1", ...), through the stage as the
    // window delivers it.
    void key(const std::string& name) { engine_->handleInput(platform::display::KeyDown{name}); }

    // Advances the manual clock by `ms`, one loop iteration per step: runtime timers fire in
    // order, and every step is a frame (juggler, tweens, delayed calls, frame events, drawing).
    void advance(double ms, double stepMs = FRAME_MS) { loop_.runFor(ms, stepMs); }
    void frame() { advance(FRAME_MS); }
    // Whether every step draws (the default); a test that only looks at the last frame of a
    // slow renderer turns it off and draws once itself.
    void setDrawFrames(bool draw) { drawFrames_ = draw; }

    // The first object named `name` on the stage, searched from the topmost down; null if none.
    platform::display::DisplayObject* findByName(const std::string& name) const {
        return findShared<platform::display::DisplayObject>(name).get();
    }
    template <typename T>
    T* find(const std::string& name) const {
        return findShared<T>(name).get();
    }
    template <typename T>
    std::shared_ptr<T> findShared(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(search(engine_->stage(), name));
    }

    // The text of the text field named `name`; a test failure and "" when there is none.
    std::string text(const std::string& name) const {
        if (const auto* field = find<platform::display::TextField>(name)) {
            return field->text();
        }
        ADD_FAILURE() << "no text field named " << name;
        return "";
    }
    // Every text field on the stage, in drawing order.
    std::vector<const platform::display::TextField*> texts() const {
        std::vector<const platform::display::TextField*> found;
        collectTexts(engine_->stage(), found);
        return found;
    }
    // How many objects named `name` stand on the stage.
    int countNamed(const std::string& name) const { return count(engine_->stage(), name); }

    // The record the store holds now, as a new start would read it.
    std::optional<ProfileRecord> storedProfile() const {
        std::string error;
        auto record = ZorProfile::readStored(dataDir_, error);
        EXPECT_EQ(error, "");
        return record;
    }

    ZorRoot& root() { return *root_; }
    ZorProfile& profile() { return *profile_; }
    ZorAlert& alert() { return *alert_; }
    platform::display::Engine& engine() { return *engine_; }
    platform::runtime::EventLoop& loop() { return loop_; }
    platform::runtime::ManualClock& clock() { return *clock_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    static RecordingAudio& audio() { return *audioShared(); }
    static platform::display::AssetManager& assets() { return *sharedAssets("sd"); }

  private:
    static std::shared_ptr<RecordingAudio> audioShared() {
        static auto audio = std::make_shared<RecordingAudio>();
        return audio;
    }
    // The pictures of one resolution ("sd" or "hd") and the effects, loaded once per test
    // program.
    static std::shared_ptr<platform::display::AssetManager> sharedAssets(
        const std::string& resolution) {
        static std::map<std::string, std::shared_ptr<platform::display::AssetManager>> loaded;
        auto& assets = loaded[resolution];
        if (!assets) {
            assets = std::make_shared<platform::display::AssetManager>(
                resolution == "sd" ? 0.5f : 1.0f, audioShared(), nullptr);
            assets->enqueueFolder(std::filesystem::path(ASSET_ROOT) / "i" / resolution);
            assets->enqueueFolder(std::filesystem::path(ASSET_ROOT) / "a" / "e");
            assets->loadQueue([](double) {});
        }
        return assets;
    }

    static std::filesystem::path freshFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "x";
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        auto dir = std::filesystem::temp_directory_path() /
                   ("zor-game-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

    std::shared_ptr<platform::display::DisplayObject> makeScreen(ScreenKind kind) {
        if (auto found = factories_.find(kind); found != factories_.end()) {
            return found->second();
        }
        return ZorRoot::defaultScreen(kind);
    }

    static std::shared_ptr<platform::display::DisplayObject> search(
        const platform::display::DisplayObjectContainer& container, const std::string& name) {
        const auto& children = container.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if ((*it)->name() == name) {
                return *it;
            }
            if (const auto* inner =
                    dynamic_cast<const platform::display::DisplayObjectContainer*>(it->get())) {
                if (auto found = search(*inner, name)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    static void collectTexts(const platform::display::DisplayObjectContainer& container,
                             std::vector<const platform::display::TextField*>& out) {
        for (const auto& child : container.children()) {
            if (const auto* field =
                    dynamic_cast<const platform::display::TextField*>(child.get())) {
                out.push_back(field);
            } else if (const auto* inner =
                           dynamic_cast<const platform::display::DisplayObjectContainer*>(
                               child.get())) {
                collectTexts(*inner, out);
            }
        }
    }
    static int count(const platform::display::DisplayObjectContainer& container,
                     const std::string& name) {
        int total = 0;
        for (const auto& child : container.children()) {
            total += child->name() == name;
            if (const auto* inner =
                    dynamic_cast<const platform::display::DisplayObjectContainer*>(child.get())) {
                total += count(*inner, name);
            }
        }
        return total;
    }

    std::filesystem::path dataDir_;
    std::string resolution_;
    std::shared_ptr<platform::runtime::ManualClock> clock_ =
        std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::EventLoop loop_{clock_};
    double lastFrameMs_ = 0;
    bool drawFrames_ = true;
    std::unique_ptr<platform::display::Engine> engine_;
    std::shared_ptr<ZorProfile> profile_;
    std::shared_ptr<ZorAlert> alert_;
    std::shared_ptr<ZorRoot> root_;
    std::map<ScreenKind, MakeScreen> factories_;
};

}  // namespace zor::gametest
