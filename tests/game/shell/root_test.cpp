#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "ProfileRecord.h"
#include "ZorAlert.h"
#include "ZorAudioPlayer.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "ZorSpriteApp.h"
#include "game/ViewAbout.h"
#include "game/ViewHelp.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"
#include "platform/display/AssetManager.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DecodeBatch.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/SilentAudio.h"
#include "utils/HueAnimation.h"
#include "utils/ProgressBar.h"
#include "utils/ZorProgressBar.h"

namespace zor {
namespace {

using namespace platform::display;
using platform::runtime::EventLoop;
using platform::runtime::ManualClock;
using platform::runtime::SilentAudio;

// A folder for one test, created empty and removed at the end. The process id and the test name
// form its name, so test programs running side by side do not share profiles. It must be created
// inside a running test, because current_test_info() is null elsewhere.
class DataFolder {
  public:
    DataFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("zor-shell-") + std::to_string(::getpid()) + "-" + test->name());
        // A folder left by an interrupted run could hold a stored profile, and the test would then
        // not start as a new player.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~DataFolder() {
        // The error code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The real entry on the headless renderer, driven by the event loop on a manual clock, with the
// generated application folder.
struct Shell {
    explicit Shell(int width = 500, int height = 640,
                   std::shared_ptr<DecodeBatch> builtinPictures = nullptr) {
        auto owned = std::make_unique<HeadlessBackend>(width, height);
        engine = std::make_unique<Engine>(std::move(owned));
        ZorSpriteApp::Config config;
        config.appDirectory = ASSET_ROOT;
        config.dataDir = data.path();
        config.audio = audio;
        // Work for the next frame goes into the loop, so it runs only while a test advances time.
        config.postNextFrame = [this](std::function<void()> fn) { loop.post(std::move(fn)); };
        config.builtinPictures = std::move(builtinPictures);
        app = std::make_unique<ZorSpriteApp>(*engine, width, height, std::move(config));
        // One frame: the application's own step, then the engine's clock, then drawing. The loop
        // reports milliseconds and the engine takes seconds, so a step of 16.67 ms advances it by
        // about 0.0167 s.
        loop.addFrameHandler([this](double nowMs) {
            app->onFrame();
            engine->advanceTime((nowMs - lastMs) / 1000.0);
            lastMs = nowMs;
            engine->render();
        });
    }
    ~Shell() {
        // The application goes before the engine it was given by reference. The services are
        // cleared after it, so a later test again finds prof() null before its first frame.
        app.reset();
        ZorRoot::resetServices();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            loop.runFor(1000.0 / 60.0);
        }
    }
    // Runs frames until the home screen stands (loading done and 0.2 s passed).
    void untilHome() {
        frames(1);
        for (int i = 0; i < 2000 && !dynamic_cast<ViewHome*>(root().viewActive().get()); ++i) {
            frames(1);
        }
        ASSERT_NE(dynamic_cast<ViewHome*>(root().viewActive().get()), nullptr);
        // A new profile opens with the help above the home screen; close it.
        ASSERT_NE(dynamic_cast<ViewHelp*>(root().viewFast().get()), nullptr);
        send(ViewHelp::CLOSE);
        ASSERT_EQ(root().viewFast(), nullptr);
    }
    ZorRoot& root() { return *app->root(); }
    void send(const char* type) { root().dispatchEventWith(type, true); }

    // Members are destroyed in reverse order, so the folder outlives everything that may use it.
    // The clock must also stay above the loop, which is built from it.
    DataFolder data;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    EventLoop loop{clock};
    std::shared_ptr<SilentAudio> audio = std::make_shared<SilentAudio>();
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ZorSpriteApp> app;
    double lastMs = 0;
};

TEST(Viewport, NoBorderFitAndResolutionChoice) {
    // The 1000 x 1280 stage is scaled by the larger ratio, so it covers the window and the excess
    // is cut off equally on both sides. Here the ratios are 1.08 and 1.5; 1.5 gives a width of
    // 1500, and (1080 - 1500) / 2 = -210.
    const Viewport tall = ZorSpriteApp::viewportFor(1080, 1920);
    EXPECT_FLOAT_EQ(tall.x, -210);
    EXPECT_FLOAT_EQ(tall.y, 0);
    EXPECT_FLOAT_EQ(tall.width, 1500);
    EXPECT_FLOAT_EQ(tall.height, 1920);
    // The width decides this time: the ratios are 2 and 1, so the height becomes 2560 and 640
    // pixels are cut at the top and at the bottom.
    const Viewport wide = ZorSpriteApp::viewportFor(2000, 1280);
    EXPECT_FLOAT_EQ(wide.x, 0);
    EXPECT_FLOAT_EQ(wide.y, (1280 - 2560) / 2.0f);
    EXPECT_FLOAT_EQ(wide.width, 2000);

    // The limit belongs to the smaller set: 512 is still "sd", one pixel more is "hd".
    EXPECT_EQ(ZorSpriteApp::resolutionFor(512), "sd");
    EXPECT_EQ(ZorSpriteApp::resolutionFor(513), "hd");
}

TEST(StartUp, SplashThenLoadingWithServicesInOrderThenAlertThenHome) {
    Shell shell(512, 656);
    EXPECT_EQ(shell.app->resolution(), "sd");
    EXPECT_EQ(shell.app->root(), nullptr);  // the splash stands until the first frame
    EXPECT_EQ(ZorRoot::prof(), nullptr);

    shell.frames(1);
    ASSERT_NE(shell.app->root(), nullptr);
    ZorRoot& root = shell.root();
    EXPECT_NE(ZorRoot::assets(), nullptr);
    EXPECT_NE(ZorRoot::prof(), nullptr);
    EXPECT_NE(ZorRoot::conn(), nullptr);
    EXPECT_NE(ZorRoot::audioPlayer(), nullptr);
    // The loop below relies on this: the alert service appearing is its sign that loading has
    // ended.
    EXPECT_EQ(ZorRoot::alert(), nullptr);  // nothing shows an alert while loading
    EXPECT_EQ(root.getChildAt(0), root.loadingImg());
    EXPECT_EQ(root.numChildren(), 3);  // loading picture, logo, progress bar
    auto* bar = dynamic_cast<ProgressBar*>(root.getChildAt(2).get());
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->x(), 400);
    EXPECT_FLOAT_EQ(bar->y(), 1100);

    // The bar moves over several frames before loading completes.
    float lastRatio = bar->ratio();
    int moves = 0;
    while (!ZorRoot::alert()) {
        shell.frames(1);
        // Checked again after the frame, because the bar leaves the root when loading ends and
        // must not be read through this plain pointer afterwards.
        if (ZorRoot::alert()) {
            break;
        }
        EXPECT_GE(bar->ratio(), lastRatio);
        // The comparison adds 1 for a frame in which the bar grew and 0 otherwise. A bar that
        // jumped from empty to full in one frame would fail the check after the loop.
        moves += bar->ratio() > lastRatio;
        lastRatio = bar->ratio();
    }
    EXPECT_GE(moves, 2);

    // Loading done: the alert on top, the bar gone, no screen for 0.2 s.
    EXPECT_EQ(root.getChildAt(root.numChildren() - 1).get(), ZorRoot::alert());
    EXPECT_FALSE(ZorRoot::alert()->isShown());
    // Still three children: the bar has left and the alert has come in.
    EXPECT_EQ(root.numChildren(), 3);
    EXPECT_EQ(root.viewActive(), nullptr);
    // The two runs lie on either side of the 200 ms delay: at 150 ms there is no screen yet, at
    // 250 ms there is.
    shell.loop.runFor(150);
    EXPECT_EQ(root.viewActive(), nullptr);
    shell.loop.runFor(100);
    ASSERT_NE(dynamic_cast<ViewHome*>(root.viewActive().get()), nullptr);
    // A new profile (score 0) gets the first-run help above everything, the alert below it.
    ASSERT_NE(dynamic_cast<ViewHelp*>(root.viewFast().get()), nullptr);
    EXPECT_EQ(root.getChildAt(root.numChildren() - 1), root.viewFast());
    EXPECT_EQ(root.getChildAt(root.numChildren() - 2).get(), ZorRoot::alert());
    EXPECT_EQ(root.getChildAt(root.numChildren() - 3), root.viewActive());
}

// The built-in pictures that started decoding before the entry existed are the ones it shows:
// it does not decode the files a second time.
TEST(StartUp, TheEntryShowsTheBuiltInPicturesThatWereDecodingAhead) {
    const std::filesystem::path small = std::filesystem::path(ASSET_ROOT) / "i" / "sd" / "Vix.png";
    const std::filesystem::path builtin = std::filesystem::path(ASSET_ROOT) / "builtin";
    // The middle path is the loading picture's place. A different picture of 128 x 128 pixels is
    // put there as a marker, so finding that size on the loading image proves that its texture
    // came from this batch.
    Shell shell(500, 640,
                std::make_shared<DecodeBatch>(std::vector<std::filesystem::path>{
                    builtin / "splash.png", small, builtin / "logo.png"}));
    shell.frames(1);
    const std::shared_ptr<Texture>& loading = shell.root().loadingImg()->texture();
    EXPECT_EQ(loading->pixelWidth(), 128);
    EXPECT_EQ(loading->pixelHeight(), 128);
    // The picture is stretched to the stage width whatever its pixel size.
    EXPECT_FLOAT_EQ(shell.root().loadingImg()->width(), 1000);
}

// While the home screen is awaited, the pictures it opens with are packed for drawing: its
// first frame uploads its texts, not its pictures. A new player's first-run help covers it; a
// returning player sees the home screen itself.
TEST(StartUp, TheHomeScreensFirstFrameFindsItsPicturesPacked) {
    for (const bool returning : {false, true}) {
        SCOPED_TRACE(returning ? "a returning player" : "a new player");
        Shell shell;
        if (returning) {
            // The record is written before the first frame, since the profile service does not
            // exist until then. Its score above 0 is what keeps the first-run help closed.
            ProfileRecord record = ZorProfile::defaults();
            record.score = 120;
            record.achivsConq[0] = true;
            std::string error;
            ASSERT_TRUE(ZorProfile::writeStored(shell.data.path(), record, error)) << error;
        }
        auto& backend = dynamic_cast<HeadlessBackend&>(shell.engine->backend());
        // The null check comes first because shell.root() dereferences the root.
        const auto homeShown = [&] { return shell.app->root() && shell.root().viewActive(); };
        long long before = 0;
        for (int i = 0; i < 2000 && !homeShown(); ++i) {
            // Read anew before each frame, so when the loop ends it holds the count from just
            // before the frame that brought up the home screen. The difference taken below is then
            // the upload of that one frame.
            before = backend.uploadedPixels();
            shell.frames(1);
        }
        ASSERT_NE(dynamic_cast<ViewHome*>(shell.root().viewActive().get()), nullptr);
        EXPECT_EQ(shell.root().viewFast() != nullptr, !returning);
        const long long firstFrame = backend.uploadedPixels() - before;
        // The background or a help page alone is 500 x 500 pixels or more at this size.
        EXPECT_LT(firstFrame, 500 * 500);
    }
}

TEST(StartUp, LoadingPictureHueTurnsFromMinusTen) {
    Shell shell;
    shell.frames(1);
    const HueAnimation* hue = shell.root().hueAnimation();
    ASSERT_NE(hue, nullptr);
    // The frame that made the root may already have stepped once; check three in a row.
    const double start = hue->hueAtual();
    std::vector<double> values;
    for (int i = 0; i < 3; ++i) {
        shell.frames(1);
        values.push_back(hue->valor());
    }
    // The expected values start from the hue read above, not from -10, so the test holds whether
    // or not the first frame already made a step.
    const double first = start * HueAnimation::alteracao;
    EXPECT_NEAR(values[0], first, 1e-9);
    EXPECT_NEAR(values[1], first - 0.052, 1e-9);
    EXPECT_NEAR(values[2], first - 0.104, 1e-9);

    HueAnimation fresh(std::make_shared<Sprite>(), -10);
    // A step multiplies the current hue by the factor and then lowers the hue by one: -10 gives
    // -0.52, -11 gives -0.572 and -12 gives -0.624.
    const double expected[] = {-0.52, -0.572, -0.624};
    for (double value : expected) {
        fresh.step();
        EXPECT_NEAR(fresh.valor(), value, 1e-9);
    }
    // The hue is already one ahead of the last value: three steps take it from -10 to -13, while
    // the last value was computed from -12.
    EXPECT_DOUBLE_EQ(fresh.hueAtual(), -13);
}

// A second row for a kind, or an event that two rows listen for, would switch twice on one
// press: a new screen's row must bring its own kind and events.
TEST(ScreenTable, EachKindAndEachEventBelongToOneRow) {
    std::set<ScreenKind> kinds;
    std::set<std::string> events;
    for (const ScreenRow& row : screenTable()) {
        EXPECT_TRUE(kinds.insert(row.kind).second);
        EXPECT_EQ(findScreenRow(row.kind), &row);
        EXPECT_FALSE(row.events.empty());
        for (const std::string_view event : row.events) {
            EXPECT_TRUE(events.insert(std::string(event)).second) << event;
        }
    }
}

TEST(ScreenSwitch, EveryVisitIsANewScreenBelowTheAlert) {
    Shell shell;
    shell.untilHome();
    ZorRoot& root = shell.root();
    const auto firstHome = root.viewActive();
    ZorRoot::prof()->data().score = 3;  // no first-run help on the way back

    shell.send(ViewHome::PLAYGAME);
    const auto play = root.viewActive();
    ASSERT_NE(dynamic_cast<ViewPlay*>(play.get()), nullptr);
    EXPECT_EQ(firstHome->parent(), nullptr);
    EXPECT_EQ(root.getChildAt(root.numChildren() - 1).get(), ZorRoot::alert());

    shell.send(ViewPlay::CLOSE);
    ASSERT_NE(dynamic_cast<ViewHome*>(root.viewActive().get()), nullptr);
    EXPECT_NE(root.viewActive(), firstHome);
    EXPECT_EQ(root.getChildAt(root.numChildren() - 2), root.viewActive());
    shell.frames(2);  // the screens left behind are let go after their listeners returned
    EXPECT_EQ(root.getChildAt(root.numChildren() - 1).get(), ZorRoot::alert());
}

TEST(Overlay, EventsToggleOneOverlayWhateverItsKind) {
    struct Step {
        const char* event;
        const char* shownAfter;  // "about", "help" or "" for none
    };
    const std::vector<std::vector<Step>> cases = {
        {{ViewHome::HELP, "help"}, {ViewHome::HELP, ""}},
        {{ViewHome::HELP, "help"}, {ViewHome::ABOUT, ""}},
        {{ViewHome::ABOUT, "about"}, {ViewAbout::CLOSE, ""}, {ViewHome::HELP, "help"}},
        {{ViewHome::HELP, "help"}, {ViewHelp::CLOSE, ""}, {ViewHelp::CLOSE, "help"}},
    };
    for (const auto& steps : cases) {
        Shell shell;
        shell.untilHome();
        ZorRoot& root = shell.root();
        for (const Step& step : steps) {
            shell.send(step.event);
            const std::string shown = dynamic_cast<ViewAbout*>(root.viewFast().get())  ? "about"
                                      : dynamic_cast<ViewHelp*>(root.viewFast().get()) ? "help"
                                                                                       : "";
            EXPECT_EQ(shown, step.shownAfter) << "after " << step.event;
            if (root.viewFast()) {  // overlays lie above the alert
                EXPECT_EQ(root.getChildAt(root.numChildren() - 1), root.viewFast());
            }
        }
    }
}

TEST(Keys, TheTopmostLayerThatShowsAnswersFirst) {
    struct Case {
        const char* name;
        bool overlayFirst;  // the overlay opened before the alert was shown (it lies above it)
        const char* key;
    };
    const Case cases[] = {
        {"help over an alert, Escape", true, "Escape"},
        {"help over an alert, Enter", true, "Return"},
        {"alert shown while help is open, keypad Enter", true, "Keypad Enter"},
        {"alert over the home screen, Escape", false, "Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.untilHome();
        ZorRoot& root = shell.root();
        int called = 0;
        if (c.overlayFirst) {
            shell.send(ViewHome::HELP);
        }
        ZorRoot::alert()->showAlert("hello", true, [&] { ++called; });

        shell.engine->handleInput(KeyDown{c.key});
        if (c.overlayFirst) {
            // The help lies above the alert: it closes, the alert waits beneath it.
            EXPECT_EQ(root.viewFast(), nullptr);
            EXPECT_TRUE(ZorRoot::alert()->isShown());
            EXPECT_EQ(called, 0);
            shell.frames(1);
            shell.engine->handleInput(KeyDown{c.key});
        }
        EXPECT_EQ(called, 1);
        EXPECT_FALSE(ZorRoot::alert()->isShown());
        // Nothing reached the home screen: Enter there would have started a match.
        EXPECT_NE(dynamic_cast<ViewHome*>(root.viewActive().get()), nullptr);
    }
}

TEST(Activation, DeactivateStopsMusicAndRenderingActivateRestartsTheTrack) {
    Shell shell;
    shell.frames(1);
    // A deactivate before any track was started leaves the music alone.
    shell.app->onAppDesactivate();
    EXPECT_FALSE(shell.engine->isStarted());
    EXPECT_EQ(shell.audio->musicStarts(), 0);
    shell.app->onAppActivate();
    EXPECT_TRUE(shell.engine->isStarted());
    EXPECT_EQ(shell.audio->musicStarts(), 0);

    // The name and the repeat count given here must come back unchanged after reactivation, as the
    // last checks show.
    ZorRoot::audioPlayer()->playSoundByName("a/mh/m0.mp3", 9999);
    // Taken as a baseline, so the later check counts only the start caused by reactivation.
    const int starts = shell.audio->musicStarts();
    shell.app->onAppDesactivate();
    EXPECT_FALSE(shell.audio->musicPlaying());
    EXPECT_FALSE(shell.engine->isStarted());

    // Tweens and delayed calls wait while rendering is stopped; runtime timers do not.
    bool delayed = false;
    bool timer = false;
    // Both waits are a tenth of a second, but the juggler takes seconds and the loop takes
    // milliseconds. The frame handler goes on calling advanceTime during the run, so it is the
    // stopped engine that holds the delayed call back.
    shell.engine->juggler().delayCall([&] { delayed = true; }, 0.1);
    shell.loop.setTimeout(100, [&] { timer = true; });
    shell.loop.runFor(500);
    EXPECT_FALSE(delayed);
    EXPECT_TRUE(timer);

    shell.app->onAppActivate();
    EXPECT_TRUE(shell.engine->isStarted());
    EXPECT_TRUE(shell.audio->musicPlaying());
    // Reactivation plays the track from a new start; it does not resume the old one.
    EXPECT_EQ(shell.audio->musicStarts(), starts + 1);
    EXPECT_TRUE(shell.audio->lastMusicPath().ends_with("a/mh/m0.mp3"));
    EXPECT_EQ(shell.audio->lastRepeatCount(), 9999);
}

// Tests an alert without a root, an engine or a loop. Only the asset manager is installed and the
// other services are null, so what these tests exercise has to work without them.
class AlertTest : public ::testing::Test {
  protected:
    AlertTest() {
        assets_ = std::make_shared<AssetManager>(1.0f, std::make_shared<SilentAudio>(), nullptr);
        assets_->enqueueFolder(std::filesystem::path(ASSET_ROOT) / "i" / "sd");
        assets_->loadQueue([](double) {});
        ZorRoot::installServices(assets_, nullptr, nullptr, nullptr, nullptr);
        alert_ = std::make_shared<ZorAlert>();
    }
    // The services are static, so they are cleared here for whichever test follows.
    ~AlertTest() override { ZorRoot::resetServices(); }

    std::shared_ptr<AssetManager> assets_;
    std::shared_ptr<ZorAlert> alert_;
};

TEST_F(AlertTest, ANewAlertReplacesTheShownOneAndOkLeavesNoIcon) {
    EXPECT_FALSE(alert_->isShown());
    int firstCalls = 0;
    alert_->showAlert(
        "first", true, [&] { ++firstCalls; }, "ach01");
    alert_->showAlert("second", true, {}, "ach02");
    alert_->showAlert("third", true, {}, "ach03");
    EXPECT_EQ(alert_->lblMessage().text(), "third");
    ASSERT_NE(alert_->imgIcone(), nullptr);
    EXPECT_FLOAT_EQ(alert_->imgIcone()->width(), 150);
    EXPECT_EQ(alert_->numChildren(), 5);  // shade, backing, message, button, one icon

    alert_->pressButton();
    EXPECT_FALSE(alert_->isShown());
    EXPECT_EQ(alert_->imgIcone(), nullptr);
    EXPECT_EQ(alert_->lblMessage().text(), "");
    EXPECT_EQ(firstCalls, 0);  // a replaced alert's callback is never called

    alert_->showAlert("plain");
    EXPECT_EQ(alert_->imgIcone(), nullptr);
    EXPECT_EQ(alert_->buttonPicture(), "btOk");
}

// The shade stays as it is; the message's lines stand on a band of their own above it, so that
// the screen below does not show through the text. More lines, a taller band.
TEST_F(AlertTest, TheMessageStandsOnABackingAboveTheShade) {
    alert_->showAlert("one line");
    const Rectangle oneLine = alert_->messageBacking().getBounds(alert_.get());
    EXPECT_TRUE(alert_->messageBacking().visible());
    EXPECT_GT(alert_->messageBacking().alpha(), 0.8f);
    EXPECT_GT(alert_->getChildIndex(&alert_->messageBacking()), 0);
    EXPECT_LT(alert_->getChildIndex(&alert_->messageBacking()),
              alert_->getChildIndex(&alert_->lblMessage()));
    const Rectangle label = alert_->lblMessage().getBounds(alert_.get());
    const float middle = label.y + label.height / 2;
    EXPECT_LT(oneLine.y, middle);
    EXPECT_GT(oneLine.bottom(), middle);
    EXPECT_LE(oneLine.x, label.x);
    EXPECT_GE(oneLine.right(), label.right());

    alert_->showAlert("new achievement!\n\nyour multiplier increased by 0.1", true, {}, "ach02");
    const Rectangle tall = alert_->messageBacking().getBounds(alert_.get());
    EXPECT_GT(tall.height, oneLine.height * 2);
    EXPECT_LE(tall.bottom(), label.bottom() + 40);
    ASSERT_NE(alert_->imgIcone(), nullptr);
    EXPECT_LE(alert_->imgIcone()->getBounds(alert_.get()).bottom(), tall.y + 1) << "icon clear";
}

// The callback opens another alert while the button press is still being handled, and the press
// leaves the alert hidden all the same. A follow-up message therefore cannot be shown directly
// from a callback.
TEST_F(AlertTest, CancelCallsBackLikeOkAndAnAlertShownFromTheCallbackIsHidden) {
    int calls = 0;
    alert_->showAlert("sure?", false, [&] {
        ++calls;
        alert_->showAlert("from the callback");
    });
    EXPECT_EQ(alert_->buttonPicture(), "btCancel");
    alert_->pressButton();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(alert_->isShown());

    alert_->showAlert("quiet", true, [&] { ++calls; });
    // Hiding drops the callback without calling it, so the count stays at 1 from the button press
    // above.
    alert_->hideAlert();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(alert_->lblMessage().text(), "");
}

TEST(ProgressBars, RatiosAreClampedAndThePictureIsCutNotSqueezed) {
    ProgressBar loading(200, 20);
    EXPECT_FLOAT_EQ(loading.ratio(), 0);
    EXPECT_FLOAT_EQ(loading.bar().x(), 4);
    EXPECT_FLOAT_EQ(loading.bar().y(), 4);
    EXPECT_FLOAT_EQ(loading.bar().width(), 0);
    for (const auto& [given, kept] : {std::pair{0.5f, 0.5f}, {1.3f, 1.0f}, {-0.2f, 0.0f}}) {
        loading.setRatio(given);
        EXPECT_FLOAT_EQ(loading.ratio(), kept) << given;
    }
    // The fill is inset by 4 on each side, so a full bar of 200 x 20 measures 200 - 8 = 192 by 20
    // - 8 = 12.
    loading.setRatio(1);
    EXPECT_FLOAT_EQ(loading.bar().width(), 192);
    EXPECT_FLOAT_EQ(loading.bar().height(), 12);

    ZorProgressBar experience(Texture::fromBitmap(Bitmap::filled(400, 40, 0xffffffff)));
    experience.setBarSize(400, 40);
    EXPECT_FLOAT_EQ(experience.ratioH(), 1);
    // A quarter of 400 is 100. The right-hand texture corners move to 0.25 as well, so the left
    // quarter of the picture shows at its normal scale; left at 1, the whole picture would be
    // squeezed into 100.
    experience.setRatioH(0.25f);
    EXPECT_FLOAT_EQ(experience.image().width(), 100);
    EXPECT_FLOAT_EQ(experience.image().height(), 40);
    EXPECT_FLOAT_EQ(experience.image().texCoords(Corner::TopRight).x, 0.25f);
    EXPECT_FLOAT_EQ(experience.image().texCoords(Corner::TopRight).y, 0);
    EXPECT_FLOAT_EQ(experience.image().texCoords(Corner::BottomRight).x, 0.25f);
    EXPECT_FLOAT_EQ(experience.image().texCoords(Corner::BottomRight).y, 1);
    experience.setRatioH(1.3f);
    EXPECT_FLOAT_EQ(experience.ratioH(), 1);
    experience.setRatioH(-0.2f);
    EXPECT_FLOAT_EQ(experience.ratioH(), 0);
    // A ratio below 0 is kept as 0, so the width never turns negative.
    EXPECT_FLOAT_EQ(experience.image().width(), 0);
}

}  // namespace
}  // namespace zor
