// Every screen of the game drawn by the real GL renderer in a hidden window at three window
// sizes, on the manual clock with scripted random numbers, so that the same build draws the same
// pictures. scripts/screens runs this with ZOR_SCREENS_DIR set to keep every picture; a few key
// screens are compared with golden pictures (tests/screens/golden) within a tolerance, so that a
// change that moves or cuts something fails. ZOR_UPDATE_GOLDENS=1 writes the goldens anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../game/support/GameDriver.h"
#include "GoldenImage.h"
#include "LeaderboardRow.h"
#include "ZorAlert.h"
#include "ZorConnPF.h"
#include "bridge/Message.h"
#include "game/Fixo.h"
#include "game/ViewHelp.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"
#include "game/rivals/RivalsPlay.h"
#include "game/rivals/RivalsSwitch.h"
#include "platform/controls/ScrollList.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Screenshot.h"
#include "platform/display/TtfTextRasterizer.h"
#include "platform/display/Window.h"
#include "platform/runtime/SilentAudio.h"

namespace zor {
namespace {

using namespace platform::display;
using gametest::GameDriver;
using gametest::ScriptedRandom;

struct WindowSize {
    int width;
    int height;
    // Serves in picture file names and as the test parameter's name, where gtest takes letters,
    // digits and underscores but no dash: 500 by 640 gives 500x640.
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// gtest finds this by the type's namespace and prints the size in its messages; without it they
// would show raw bytes.
void PrintTo(const WindowSize& size, std::ostream* out) {
    *out << size.name();
}

// The middle size has no goldens, so it is drawn just when ZOR_SCREENS_DIR asks for the pictures.
const WindowSize kSizes[] = {{500, 640}, {1000, 1280}, {1280, 720}};
// The size the goldens are kept at: the narrow phone-shaped window and the wide desktop one.
const WindowSize kGoldenSizes[] = {{500, 640}, {1280, 720}};

// Maps the codes 100 to 104 to the middle of five equal bands between 0 and 1: 100 gives 0.1, 102
// gives 0.5 and 104 gives 0.9. Staying off the band edges keeps rounding from tipping the choice
// to a neighbour.
double handDraw(int code) {
    return (code - 100) / 5.0 + 0.1;
}
// The same idea with four bands: index 0 gives 0.1 and index 3 gives 0.85, each clear of its
// band's edges.
double npcDraw(int index) {
    return index / 4.0 + 0.1;
}

// The game in a hidden window of one size; tests that get no window (no display) skip.
class Shot {
  public:
    // Without a window the constructor returns early and leaves game_ null, which is what ok()
    // tests; game() must not be called then.
    explicit Shot(WindowSize size) {
        Window::Options options;
        options.title = "zor screens";
        options.width = size.width;
        options.height = size.height;
        options.hidden = true;
        options.vsync = false;
        std::string error;
        window_ = Window::open(options, error);
        if (!window_) {
            error_ = error;
            return;
        }
        // The rasterizer is shared by all text fields, not owned by this game, so it is set before
        // the game is built and taken away again in the destructor.
        TextField::setRasterizer(
            std::make_shared<TtfTextRasterizer>(std::filesystem::path(ASSET_ROOT) / "fonts"));
        // A width of 500 takes "sd", while 1000 and 1280 take "hd".
        game_ =
            std::make_unique<GameDriver>(window_->takeBackend(), size.width <= 512 ? "sd" : "hd");
        // The frame that counts is rendered by picture() itself, once the clock has been moved on.
        game_->setDrawFrames(false);
        // The play screen is built with random_, the same object that the scenes script through
        // random().
        game_->useScreen(ScreenKind::Play, [this] { return std::make_shared<ViewPlay>(random_); });
        // Returning players: no first-run help over the home screen.
        game_->profile().data().score = 1234;
        // The name and the score reappear in a row of the home-signed-in scene, so change them
        // together.
        game_->profile().data().lvl = 7;
        game_->profile().data().name = "Alex";
    }
    // The order matters: the loading root leaves the display tree while the engine still exists,
    // the game goes while random_ and the window whose backend it draws through are alive, and the
    // window goes last. After a failed start these pointers are null and the steps do nothing.
    ~Shot() {
        if (loadingRoot_) {
            loadingRoot_->removeFromParent(true);
            loadingRoot_.reset();
        }
        game_.reset();
        TextField::setRasterizer(nullptr);
        window_.reset();
    }

    bool ok() const { return game_ != nullptr; }
    const std::string& error() const { return error_; }
    GameDriver& game() { return *game_; }
    ScriptedRandom& random() { return random_; }

    // The start of the game as a player sees it: a root of its own runs the start-up sequence
    // (the loading picture, the logo and the progress bar) over the pictures loading frame by
    // frame.
    void startLoading() {
        const std::filesystem::path app = ASSET_ROOT;
        auto picture = [&](const char* name) {
            auto bitmap =
                ImageDecoder::decodeFile((app / "builtin" / (std::string(name) + ".png")).string());
            // A picture that cannot be decoded becomes an empty 1000 by 1280 texture, so the scene
            // still draws, just without it.
            return bitmap ? Texture::fromBitmap(std::move(*bitmap)) : Texture::empty(1000, 1280);
        };
        ZorRoot::Config config;
        config.dataDir = game_->dataDir();
        config.appDirectory = app;
        config.audio = std::make_shared<platform::runtime::SilentAudio>();
        config.playlist = {"a/mp/t1.mp3", "a/mp/t2.mp3"};
        config.loadingPicture = picture("loading");
        config.logoPicture = picture("logo");
        loadingRoot_ = std::make_shared<ZorRoot>(config);
        game_->engine().setRoot(loadingRoot_);
        platform::runtime::EventLoop& loop = game_->loop();
        // The asset manager hands its next step to the loop instead of running it directly, so
        // loading moves on as the clock is advanced. That is what lets a picture catch it half
        // done.
        auto assets = std::make_shared<AssetManager>(
            0.5f, config.audio,
            [&loop](std::function<void()> next) { loop.post(std::move(next)); });
        assets->enqueueFolder(app / "i" / "sd");
        loadingRoot_->start(assets);
    }

    // Lets tweens and scrolls come to rest, then draws and reads the window.
    Bitmap picture(double settleMs = 1500) {
        // Time here is the manual clock's, so the same settleMs stops the tweens at the same point
        // on each run.
        game_->advance(settleMs);
        game_->engine().render();
        return game_->engine().backend().readPixels(0);
    }

  private:
    std::unique_ptr<Window> window_;
    std::unique_ptr<GameDriver> game_;
    // Null except after startLoading(); the other scenes use the root that the driver provides.
    std::shared_ptr<ZorRoot> loadingRoot_;
    ScriptedRandom random_{0};
    std::string error_;
};

// One picture to take: show brings a new Shot to the wanted state, then picture() lets settleMs
// pass and reads the window.
struct Scene {
    // Part of the file name, so it has to be unique; a second scene of the same name would
    // overwrite the first one's picture.
    std::string name;
    std::function<void(Shot&)> show;
    // Compared with a stored picture, though just at the sizes in kGoldenSizes.
    bool golden = false;
    // Long enough for things to rest by default; scenes that want a passing moment set less, such
    // as 100 for loading and 350 for the level-up flash.
    double settleMs = 1500;
};

// Themes count from 1 and npcDraw from 0. Profile and random number are set before open(), so they
// are in place when the screen is built: theme 3 scripts npcDraw(2), which is 0.6.
void openPlay(Shot& shot, int theme) {
    shot.game().profile().data().currentTema = theme;
    shot.game().profile().data().temasLiberados = {true, true, true, true};
    shot.game().profile().data().achivsConq[Fixo::ACHIV_GUMP] = true;  // no unlock alert
    shot.random().then(npcDraw(theme - 1));
    shot.game().open<ViewPlay>(ScreenKind::Play);
}

// The play screen in the rivals mode, on the card that picks the rival.
void openRivals(Shot& shot, int theme) {
    shot.game().profile().data().currentTema = theme;
    shot.game().profile().data().temasLiberados = {true, true, true, true};
    shot.game().profile().data().achivsConq[Fixo::ACHIV_GUMP] = true;  // no unlock alert
    rivals::RivalsSwitch::set(true);
    shot.game().open<ViewPlay>(ScreenKind::Play);
}

// Rounds against Vix, whose habit the fixed random numbers always let decide: rock.
void playAgainstVix(Shot& shot, const std::vector<int>& hands) {
    shot.game().tap("btRivalPlay");
    for (int hand : hands) {
        shot.game().tap(std::to_string(hand));
        // Waits out the reset of the round, with 100 ms to spare, so that the next tap falls into
        // a new round.
        shot.game().advance(ViewPlay::ROUND_RESET_MS + 100);
    }
}

// Codes are the player's first, then the opponent's. The opponent's number is scripted before the
// tap, because the tap plays the round; the hand buttons are found by their code as text, such as
// "100".
void playRound(Shot& shot, int player, int oponen) {
    shot.random().then(handDraw(oponen));
    shot.game().tap(std::to_string(player));
}

// The carousel brought to its first or last achievement with the arrows.
void scrollCarousel(Shot& shot, const std::string& arrow) {
    shot.game().open<ViewHome>(ScreenKind::Home);
    for (int press = 0; press < 17; ++press) {
        shot.game().tap(arrow);
        shot.game().advance(100);
    }
}

// Builds 14 fixed scenes and 13 for each theme. Nine of them have goldens: four fixed ones and
// five of theme 1. Each scene starts from its own Shot, so none may count on what an earlier one
// did to the profile or the screen.
std::vector<Scene> scenes() {
    std::vector<Scene> list = {
        {"loading", [](Shot& s) { s.startLoading(); }, false, 100},
        {"help-1",
         [](Shot& s) {
             s.game().open<ViewHome>(ScreenKind::Home);
             s.game().root().showHideViewFast(ScreenKind::Help);
         },
         true},
        {"help-2",
         [](Shot& s) {
             s.game().open<ViewHome>(ScreenKind::Home);
             s.game().root().showHideViewFast(ScreenKind::Help);
             s.game().key("Down");
         }},
        {"help-3",
         [](Shot& s) {
             s.game().open<ViewHome>(ScreenKind::Home);
             s.game().root().showHideViewFast(ScreenKind::Help);
             s.game().key("Down");
             // Gives the page turn time to finish before the next key; the last turn is covered by
             // the scene's own settling time.
             s.game().advance(500);
             s.game().key("Down");
         }},
        {"about",
         [](Shot& s) {
             s.game().open<ViewHome>(ScreenKind::Home);
             s.game().root().showHideViewFast(ScreenKind::About);
         },
         true},
        {"about-less-motion",
         [](Shot& s) {
             // Set before the screens open, so that they are built with the setting already on.
             s.game().profile().setReduceMotion(true);
             s.game().open<ViewHome>(ScreenKind::Home);
             s.game().root().showHideViewFast(ScreenKind::About);
         }},
        // The leaderboard scrolls to the player's row over 2 seconds.
        {"home", [](Shot& s) { s.game().open<ViewHome>(ScreenKind::Home); }, true, 2500},
        {"home-rivals-on",
         [](Shot& s) {
             rivals::RivalsSwitch::set(true);
             s.game().open<ViewHome>(ScreenKind::Home);
         },
         true},
        {"help-4-rivals",
         [](Shot& s) {
             rivals::RivalsSwitch::set(true);
             s.game().open<ViewHome>(ScreenKind::Home);
             s.game().root().showHideViewFast(ScreenKind::Help);
             // Three presses lead from page 1 to page 4.
             for (int page = 1; page < 4; ++page) {
                 s.game().key("Down");
                 s.game().advance(500);
             }
         }},
        {"home-signed-in",
         [](Shot& s) {
             s.game().profile().data().achivsConq[Fixo::ACHIV_LOGIN] = true;  // no unlock alert
             auto* home = s.game().open<ViewHome>(ScreenKind::Home);
             // Called on the view directly, so the signed-in state is drawn without any service
             // being reached.
             home->onVelloroQuickConnect();
             auto rows = std::make_shared<std::vector<LeaderboardRow>>();
             for (const auto& [name, score] :
                  std::vector<std::pair<std::string, double>>{{"Robin", 48210},
                                                              {"Alex", 1234},
                                                              {"Sam Whitaker-Lowe", 990312},
                                                              {"Kim", 87},
                                                              {"Jo", 15500}}) {
                 rows->push_back({name, score, std::nullopt, false});
             }
             // The computer players' rows go into the same list as the five made up above, so the
             // picture shows both kinds together.
             for (const LeaderboardRow& npc : ZorConnPF::computerRows()) {
                 rows->push_back(npc);
             }
             home->reloadListScores(rows);
         },
         false, 2500},
        {"home-no-friends",
         [](Shot& s) {
             s.game().profile().data().achivsConq[Fixo::ACHIV_LOGIN] = true;
             auto* home = s.game().open<ViewHome>(ScreenKind::Home);
             home->onVelloroQuickConnect();
             home->onBtnLoadScoreFriend();
             home->showScoresNotice(ViewHome::MSG_NO_FRIENDS);
         }},
        {"home-cannot-load",
         [](Shot& s) {
             s.game().open<ViewHome>(ScreenKind::Home)->showScoresNotice(ViewHome::MSG_CANNOT_LOAD);
         }},
        {"home-carousel-first", [](Shot& s) { scrollCarousel(s, "btLeft"); }},
        {"home-carousel-last", [](Shot& s) { scrollCarousel(s, "btRight"); }},
    };
    // The themes share one set of scenes; theme 1 alone carries goldens, which keeps their number
    // down while the rest can still be looked at.
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        const std::string t = "play-t" + std::to_string(theme);
        list.push_back({t + "-start", [theme](Shot& s) { openPlay(s, theme); }, theme == 1});
        list.push_back({t + "-won",
                        [theme](Shot& s) {
                            openPlay(s, theme);
                            // 100 against 102 is the win; below, 100 against 101 is the loss and
                            // 103 against 103 the draw.
                            playRound(s, 100, 102);
                        },
                        theme == 1});
        list.push_back({t + "-lost", [theme](Shot& s) {
                            openPlay(s, theme);
                            playRound(s, 100, 101);
                        }});
        list.push_back({t + "-drawn", [theme](Shot& s) {
                            openPlay(s, theme);
                            playRound(s, 103, 103);
                        }});
        // The level-up while its flash is on: 97 experience at level 7, a win makes it 98.
        list.push_back({t + "-levelup",
                        [theme](Shot& s) {
                            s.game().profile().data().exp = 97;
                            // level 5's achievement held: no alert over the flash
                            s.game().profile().data().achivsConq[Fixo::ACHIV_LVL5] = true;
                            openPlay(s, theme);
                            playRound(s, 101, 100);
                        },
                        theme == 1, 350});
        list.push_back({t + "-alert", [theme](Shot& s) {
                            openPlay(s, theme);
                            s.game().alert().showAlert("no connection...", true);
                        }});
        list.push_back({t + "-online-waiting", [theme](Shot& s) {
                            openPlay(s, theme);
                            s.game().alert().showAlert(ViewPlay::MSG_WAITING, false);
                        }});
        list.push_back({t + "-rivals-pick", [theme](Shot& s) { openRivals(s, theme); }});
        list.push_back({t + "-rivals-match",
                        [theme](Shot& s) {
                            openRivals(s, theme);
                            playAgainstVix(s, {101, 102, 104});
                        },
                        theme == 1});
        list.push_back({t + "-rivals-result",
                        [theme](Shot& s) {
                            openRivals(s, theme);
                            playAgainstVix(s, {102, 101, 100, 101, 104, 101, 101});
                            // The result comes up some time after the last round, so this delay is
                            // passed before the usual settling begins.
                            s.game().advance(rivals::RivalsPlay::RESULT_DELAY_MS);
                        },
                        theme == 1});
        list.push_back({t + "-online-match", [theme](Shot& s) {
                            openPlay(s, theme);
                            auto* play = s.game().active<ViewPlay>();
                            // Online play is entered first, then the opponent's messages are
                            // handed straight to the view in place of a connection.
                            play->setPlayOnline({});
                            play->gotMessage(velloro::Message("name", "Robin"));
                            play->gotMessage(velloro::Message("levelScore", "12 > 48210"));
                            play->gotMessage(velloro::Message("foto", ""));
                        }});
        // The opponent has picked, the player not yet.
        list.push_back({t + "-online-picked", [theme](Shot& s) {
                            openPlay(s, theme);
                            auto* play = s.game().active<ViewPlay>();
                            play->setPlayOnline({});
                            play->gotMessage(velloro::Message("name", "Robin"));
                            play->gotMessage(velloro::Message("hand", "101"));
                        }});
        list.push_back({t + "-online-time-up", [theme](Shot& s) {
                            openPlay(s, theme);
                            auto* play = s.game().active<ViewPlay>();
                            play->setPlayOnline({});
                            // Half a minute and one second pass on the manual clock, so running
                            // out of time costs no real waiting.
                            s.game().advance(31000, 1000);
                        }});
    }
    return list;
}

// Scene "home" at 500 by 640 gives home-500x640.png, though the picture inside is half that size.
std::filesystem::path goldenPath(const std::string& scene, const WindowSize& size) {
    return std::filesystem::path(FIXTURE_DIR) / "screens" / "golden" /
           (scene + "-" + size.name() + ".png");
}

class Screens : public ::testing::TestWithParam<WindowSize> {};

// Runs once per window size and goes through the scenes one by one: draw, keep the picture if a
// folder is given, then write or compare the golden if the scene has one at this size. With
// neither variable set, the 1000 by 1280 run draws nothing and passes without opening a window.
TEST_P(Screens, EveryScreenDrawsAndKeyScreensMatchTheirGoldens) {
    const WindowSize size = GetParam();
    const char* outDir = std::getenv("ZOR_SCREENS_DIR");
    // Being set is enough, whatever the value: ZOR_UPDATE_GOLDENS=0 writes goldens too.
    const bool update = std::getenv("ZOR_UPDATE_GOLDENS") != nullptr;
    bool goldenSize = false;
    for (const WindowSize& golden : kGoldenSizes) {
        goldenSize = goldenSize || (golden.width == size.width && golden.height == size.height);
    }
    const std::vector<Scene> list = scenes();
    if (outDir) {
        // What scripts/screens checks for: every listed screen must have been drawn.
        std::ofstream names(std::filesystem::path(outDir) / ("list-" + size.name() + ".txt"));
        // The list is written before anything is drawn, so a run that stops midway still names the
        // pictures it owes.
        for (const Scene& scene : list) {
            names << scene.name << "-" << size.name() << ".png\n";
        }
    }
    for (const Scene& scene : list) {
        SCOPED_TRACE(scene.name);
        // Only the scenes that are kept or compared are drawn in the suite.
        if (!outDir && !(scene.golden && goldenSize)) {
            continue;
        }
        // A new window and game for each scene; both are gone before the next one starts.
        Shot shot(size);
        if (!shot.ok()) {
            // Asked to draw every screen, a missing window is a failure, not a reason to skip.
            if (outDir) {
                FAIL() << "no GL window: " << shot.error();
            }
            // Skipping leaves the whole test, so the first scene without a window ends the run for
            // this size.
            GTEST_SKIP() << "no GL window: " << shot.error();
        }
        scene.show(shot);
        const Bitmap picture = shot.picture(scene.settleMs);
        // The picture must match the window pixel for pixel; a framebuffer of another scale would
        // put wrong sizes into the kept files and the goldens.
        ASSERT_EQ(picture.width, size.width);
        ASSERT_EQ(picture.height, size.height);
        std::string error;
        if (outDir) {
            const auto file =
                std::filesystem::path(outDir) / (scene.name + "-" + size.name() + ".png");
            ASSERT_TRUE(writePng(picture, file, error)) << error;
        }
        if (!scene.golden || !goldenSize) {
            continue;
        }
        const auto golden = goldenPath(scene.name, size);
        // 500 by 640 becomes 250 by 320, the size the goldens are stored at.
        const Bitmap small = testing::halfSize(picture);
        // Writing replaces comparing, so an update run says nothing about whether the pictures had
        // changed.
        if (update) {
            std::filesystem::create_directories(golden.parent_path());
            ASSERT_TRUE(writePng(small, golden, error)) << error;
            continue;
        }
        const auto expected = ImageDecoder::decodeFile(golden.string());
        if (!expected) {
            // Recorded without leaving the test, so one run reports all the goldens that are
            // absent.
            ADD_FAILURE() << golden << " is missing: scripts/screens --update-goldens writes it";
            continue;
        }
        // At 250 by 320 there are 80000 pixels, so the allowed share of 0.0015 lets 120 of them
        // differ clearly; at 640 by 360 it is 345.
        const testing::ImageDifference difference = testing::compare(small, *expected);
        // EXPECT rather than ASSERT, so that the remaining scenes are still compared after a
        // mismatch.
        EXPECT_TRUE(difference.withinTolerance())
            << scene.name << " at " << size.name() << " differs from " << golden << ": "
            << difference.describe()
            << " (scripts/screens --update-goldens after a deliberate change)";
    }
}

// The last argument names each run by its size, such as 500x640 instead of an index, so one size
// can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(WindowSizes, Screens, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace zor
