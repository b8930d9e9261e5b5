/*
 * Drives the home screen through simulated pointer, wheel and key input on a headless engine and
 * checks what it shows, plays, saves and dispatches. The fixture installs the game's services over
 * a temporary profile before a view exists; a test then edits the profile, calls open() to build
 * the view from it, sends input and advances the clock until the scrolling has settled. Pictures
 * are checked by comparing textures with those of the one asset manager that the services also
 * use. Time moves on solely through advance(), so animations depend on simulated frames and not on
 * the speed of the machine.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ZorAlert.h"
#include "ZorAudioPlayer.h"
#include "ZorConnPF.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "game/Fixo.h"
#include "game/ViewHome.h"
#include "platform/controls/ScrollList.h"
#include "platform/display/AssetManager.h"
#include "platform/display/Engine.h"
#include "platform/display/HeadlessBackend.h"
#include "platform/runtime/SilentAudio.h"

namespace zor {
namespace {

using namespace platform::display;
using platform::runtime::SilentAudio;

// The function-local static loads the folder on the first call and keeps it for the rest of the
// process, so later tests skip the loading. The texture comparisons rely on this sharing: a second
// manager would hand out different texture objects for the same names.
std::shared_ptr<AssetManager> sdPictures() {
    static std::shared_ptr<AssetManager> assets = [] {
        auto loaded =
            std::make_shared<AssetManager>(0.5f, std::make_shared<SilentAudio>(), nullptr);
        loaded->enqueueFolder(std::filesystem::path(ASSET_ROOT) / "i" / "sd");
        loaded->loadQueue([](double) {});
        return loaded;
    }();
    return assets;
}

// The home screen alone on a headless stage of 1000 × 1280 pixels (one pixel per unit), with
// the game's services over a profile in a fresh folder.
class HomeTest : public ::testing::Test {
  protected:
    // The process id and the test's name keep tests that run at the same time out of each other's
    // profile folders. The folder is emptied first, because a process id can come round again and
    // an old profile would spoil the first-run checks.
    HomeTest() {
        dir_ = std::filesystem::temp_directory_path() /
               ("zor-home-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine_ = std::make_unique<Engine>(std::make_unique<HeadlessBackend>(1000, 1280));
        engine_->start();
        profile_ = std::make_shared<ZorProfile>(dir_);
        auto alert = std::make_shared<ZorAlert>();
        ZorRoot::installServices(
            sdPictures(), profile_, std::make_shared<ZorConnPF>(),
            std::make_shared<ZorAudioPlayer>(
                audio_, std::vector<std::string>{"a/mp/t1.mp3", "a/mp/t2.mp3"}, ASSET_ROOT),
            alert);
        // Listening on the stage from here, before open() adds a view, also catches a help request
        // sent while the view is being shown.
        engine_->stage().addEventListener(ViewHome::HELP, [this](Event&) { ++helpRequests_; });
    }
    // The view goes before the engine whose stage holds it, and both go before the services are
    // reset. The error_code overload keeps a failed removal from throwing, which in a destructor
    // would end the process.
    ~HomeTest() override {
        home_.reset();
        engine_.reset();
        ZorRoot::resetServices();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Builds a new view from the profile as it stands, so profile changes belong before this call.
    // A second call replaces the earlier view, and references taken from that one must not be used
    // afterwards. The three simulated seconds let the opening scroll come to rest.
    ViewHome& open() {
        if (home_) {
            home_->removeFromParent(true);
        }
        home_ = engine_->stage().addChild(std::make_shared<ViewHome>());
        home_->onShown();
        advance(3);
        return *home_;
    }
    // Steps in frames of 1/60 s until the time is reached, so a length between two frames is
    // rounded up: advance(1.0 / 60) runs exactly one frame.
    void advance(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            engine_->advanceTime(1.0 / 60);
        }
    }
    // Measured in stage coordinates, which are what the pointer events carry.
    Point centreOf(const DisplayObject& object) {
        const Rectangle bounds = object.getBounds(&engine_->stage());
        return {bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    }
    // Presses and releases at the same point with no frame between, so it counts as a tap and not
    // a drag. A missing name ends this helper but not the calling test, since ASSERT returns just
    // from the function it stands in.
    void tap(const std::string& name) {
        auto object = home_->getChildByName(name);
        ASSERT_NE(object, nullptr) << name;
        const Point p = centreOf(*object);
        engine_->handleInput(PointerDown{0, p.x, p.y});
        engine_->handleInput(PointerUp{0, p.x, p.y});
    }
    Button& button(const std::string& name) {
        return dynamic_cast<Button&>(*home_->getChildByName(name));
    }
    ZorProfile& profile() { return *profile_; }

    std::filesystem::path dir_;
    // Kept here as well as in the audio player, so that tests can ask what was played last. The
    // initializer runs before the constructor's body, which passes it on.
    std::shared_ptr<SilentAudio> audio_ = std::make_shared<SilentAudio>();
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<ZorProfile> profile_;
    std::shared_ptr<ViewHome> home_;
    int helpRequests_ = 0;
};

// The zero score of a new profile is what brings up the help. After the score is set to 12, a
// second open() must leave the count at 1.
TEST_F(HomeTest, ANewProfileGetsTheFirstRunHelpOnlyThemeOneAndTheHomeTrack) {
    open();
    EXPECT_EQ(helpRequests_, 1);
    EXPECT_TRUE(audio_->lastMusicPath().ends_with("a/mh/m0.mp3"));
    EXPECT_EQ(audio_->lastRepeatCount(), 9999);
    EXPECT_TRUE(button("t1").enabled());
    for (int theme = 2; theme <= Fixo::THEME_COUNT; ++theme) {
        EXPECT_FALSE(button("t" + std::to_string(theme)).enabled()) << theme;
    }
    tap("t3");  // a disabled theme takes no press
    EXPECT_EQ(profile().data().currentTema, 1);

    profile().data().score = 12;
    open();
    EXPECT_EQ(helpRequests_, 1);
}

// Themes are indexed by their own number here, so entry 4 unlocks button t4; the achievements in
// the later tests are indexed from 0.
TEST_F(HomeTest, ChoosingAnUnlockedThemeSelectsAndSavesIt) {
    profile().data().score = 1;
    profile().data().temasLiberados[4] = true;
    open();
    EXPECT_TRUE(button("t4").enabled());
    tap("t4");
    EXPECT_EQ(profile().data().currentTema, 4);
    EXPECT_EQ(button("t4").upState(), sdPictures()->getTexture("bt04Selected"));
    EXPECT_EQ(button("t1").upState(), sdPictures()->getTexture("bt01Enabled"));
    // A second profile object read from the same folder shows that the choice reached the disk and
    // not just the memory of the first.
    EXPECT_EQ(ZorProfile(dir_).data().currentTema, 4);
}

// Achievement i sits in cell i + 1, because cell 0 is a spacer. With 0, 1 and 9 held, the first
// locked one is 2, hence cell 3. Cell 1 rests at scroll position 0, so cell 3 rests at two cell
// widths.
TEST_F(HomeTest, TheCarouselOpensOnTheFirstLockedAchievement) {
    profile().data().score = 1;
    for (int held : {0, 1, 9}) {
        profile().data().achivsConq[held] = true;
    }
    ViewHome& home = open();
    EXPECT_EQ(home.lastLstAchivsIndex(), 3);
    EXPECT_EQ(home.txfAchivsNome().text(), "I know what do!");
    EXPECT_NEAR(home.lstAchivs().scrollPosition(), 2 * ViewHome::CELL_WIDTH, 0.01);
    ASSERT_EQ(home.lstAchivs().numItems(), Fixo::ACHIV_COUNT + 2);
    // The picture is the first child of a cell's container; the "Off" textures mark achievements
    // not yet held.
    auto pictureOf = [&](int cell) {
        auto object = home.lstAchivs().itemObjectAt(cell);
        auto* sprite = dynamic_cast<DisplayObjectContainer*>(object.get());
        return dynamic_cast<Image&>(*sprite->getChildAt(0)).texture();
    };
    EXPECT_EQ(pictureOf(1), sdPictures()->getTexture("ach01"));
    EXPECT_EQ(pictureOf(2), sdPictures()->getTexture("ach02"));
    EXPECT_EQ(pictureOf(10), sdPictures()->getTexture("ach10"));
    EXPECT_EQ(pictureOf(3), sdPictures()->getTexture("ach03Off"));
    EXPECT_EQ(pictureOf(17), sdPictures()->getTexture("ach17Off"));
    // The spacer cells at both ends keep the pitch and draw nothing.
    for (int spacer : {0, Fixo::ACHIV_COUNT + 1}) {
        auto object = home.lstAchivs().itemObjectAt(spacer);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(dynamic_cast<DisplayObjectContainer&>(*object).numChildren(), 0) << spacer;
        EXPECT_FLOAT_EQ(object->x(), spacer * ViewHome::CELL_WIDTH);
    }
}

// With no locked achievement to open on, the carousel falls back to cell 1.
TEST_F(HomeTest, ArrowsStopAtTheEndsAndEveryAchievementHeldOpensOnAValidCell) {
    profile().data().score = 1;
    for (int i = 0; i < Fixo::ACHIV_COUNT; ++i) {
        profile().data().achivsConq[i] = true;
    }
    ViewHome& home = open();
    EXPECT_EQ(home.lastLstAchivsIndex(), 1);
    tap("btLeft");
    EXPECT_EQ(home.lastLstAchivsIndex(), 1);
    // The last cell is ACHIV_COUNT - 1 steps away from cell 1, so this loop presses four times too
    // often. No time passes between presses: the index has to move at once, while the scrolling
    // catches up in the advance below.
    for (int i = 0; i < Fixo::ACHIV_COUNT + 3; ++i) {
        tap("btRight");
    }
    advance(1);
    EXPECT_EQ(home.lastLstAchivsIndex(), Fixo::ACHIV_COUNT);
    EXPECT_NEAR(home.lstAchivs().scrollPosition(), (Fixo::ACHIV_COUNT - 1) * ViewHome::CELL_WIDTH,
                0.01);
}

TEST_F(HomeTest, ADragThatRestsBetweenCellsSnapsToTheNearest) {
    // The position is rounded to whole cells and 1 is added for the leading spacer: 5.4 gives 5
    // and so cell 6, while 5.5 rounds up to 6 and gives cell 7.
    EXPECT_EQ(ViewHome::cellAtRest(5.4f * ViewHome::CELL_WIDTH), 6);
    EXPECT_EQ(ViewHome::cellAtRest(5.5f * ViewHome::CELL_WIDTH), 7);

    profile().data().score = 1;
    ViewHome& home = open();
    ASSERT_EQ(home.lastLstAchivsIndex(), 1);
    const Point start = centreOf(home.lstAchivs());
    const float distance = 5.4f * ViewHome::CELL_WIDTH;
    engine_->handleInput(PointerDown{0, start.x, start.y});
    // Twenty moves of 0.27 cell widths, one frame apart, pull the list left from position 0 to 5.4
    // widths. The release then has to settle back to 5 widths, which is cell 6.
    for (int step = 1; step <= 20; ++step) {
        engine_->handleInput(PointerMove{0, start.x - distance * step / 20, start.y, true});
        advance(1.0 / 60);
    }
    advance(0.5);  // held still: no glide after the release
    engine_->handleInput(PointerUp{0, start.x - distance, start.y});
    advance(2);
    EXPECT_EQ(home.lastLstAchivsIndex(), 6);
    EXPECT_EQ(home.txfAchivsNome().text(), "Paperboy");
    EXPECT_NEAR(home.lstAchivs().scrollPosition(), 5 * ViewHome::CELL_WIDTH, 0.01);
}

TEST_F(HomeTest, TheWheelTurnsTheCarouselAndScrollsTheLeaderboard) {
    profile().data().score = 1;
    ViewHome& home = open();
    ASSERT_EQ(home.lastLstAchivsIndex(), 1);
    const Point carousel = centreOf(home.lstAchivs());
    // One notch is one cell, so -2 leads from cell 1 to cell 3. The 5 notches back would pass the
    // start and are held at cell 1.
    engine_->handleInput(Wheel{carousel.x, carousel.y, -2});  // down: on to later achievements
    advance(1.5);
    EXPECT_EQ(home.lastLstAchivsIndex(), 3);
    EXPECT_EQ(home.txfAchivsNome().text(), "I know what do!");
    EXPECT_NEAR(home.lstAchivs().scrollPosition(), 2 * ViewHome::CELL_WIDTH, 0.01);
    engine_->handleInput(Wheel{carousel.x, carousel.y, 5});
    advance(1.5);
    EXPECT_EQ(home.lastLstAchivsIndex(), 1) << "the first achievement is the end";

    auto& scores = dynamic_cast<platform::controls::ScrollList&>(*home.getChildByName("lstScores"));
    // Starting from the top makes the expected position a single row stride, or the end of the
    // list if that comes sooner.
    scores.setScrollPosition(0);
    const float before = home.lstAchivs().scrollPosition();
    const Point board = centreOf(scores);
    engine_->handleInput(Wheel{board.x, board.y, -1});
    advance(1);
    EXPECT_FLOAT_EQ(scores.scrollPosition(),
                    std::min(scores.cellStride(), scores.maxScrollPosition()));
    EXPECT_FLOAT_EQ(home.lstAchivs().scrollPosition(), before) << "only the list under the pointer";
}

// Scores arrive as numbers, as text or not at all, and must be ordered by value, highest first.
// Compared as text, "110106" would fall below 150 and 123.9; as a number it comes second. A row
// without a score counts as 0 and goes last.
TEST_F(HomeTest, LeaderboardRowsSortByScoreAsNumbersAndScrollToTheOwnRow) {
    profile().data().score = 1;
    ViewHome& home = open();
    auto rows = std::make_shared<std::vector<LeaderboardRow>>();
    rows->push_back({"Player", 150.0, std::nullopt, false});
    rows->push_back({"Ana", std::string("290408"), std::nullopt, false});
    rows->push_back({"Bo", std::string("110106"), std::nullopt, false});
    rows->push_back({"Cy", 123.9, std::nullopt, false});
    rows->push_back({"Player", 1.0, std::nullopt, false});  // a friend with the same name
    rows->push_back({"Di", std::monostate{}, std::nullopt, false});
    // Sorts the caller's vector in place, which is why the order can be read back from rows.
    home.reloadListScores(rows);
    std::vector<std::string> order;
    for (const auto& row : *rows) {
        order.push_back(row.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Ana", "Bo", "Player", "Cy", "Player", "Di"}));
    EXPECT_EQ(home.ownRowIndex(), 4);  // the lower of the two rows named as the player

    auto scoreText = [&](int index) {
        auto row = std::dynamic_pointer_cast<DisplayObjectContainer>(
            home.lstScores().items()[index].object("linha"));
        return dynamic_cast<TextField&>(*row->getChildByName("score")).text();
    };
    EXPECT_EQ(scoreText(0), "290408");
    // 123.9 loses its fraction in the display, though the sorting still uses the full value.
    EXPECT_EQ(scoreText(3), "123");
    EXPECT_EQ(scoreText(5), "0");
    // Both lines are bold and the score line lies inside its own row's band.
    {
        auto row = std::dynamic_pointer_cast<DisplayObjectContainer>(
            home.lstScores().items()[0].object("linha"));
        const Rectangle band = row->getChildByName("band")->getBounds(row.get());
        for (const char* line : {"name", "score"}) {
            auto& field = dynamic_cast<TextField&>(*row->getChildByName(line));
            EXPECT_TRUE(field.style().bold) << line;
            // The line is centred in its field, one font size high.
            const Rectangle bounds = field.getBounds(row.get());
            const float middle = bounds.y + bounds.height / 2;
            EXPECT_GE(middle - field.style().size / 2, band.y) << line;
            EXPECT_LE(middle + field.style().size / 2, band.bottom()) << line;
        }
        EXPECT_LT(band.bottom(), 70) << "a gap parts it from the next row";
    }

    // With no row named as the player, the own index falls back to 0 and the list stays at the
    // top.
    auto strangers = std::make_shared<std::vector<LeaderboardRow>>();
    strangers->push_back({"Ana", 5.0, std::nullopt, false});
    strangers->push_back({"Bo", 9.0, std::nullopt, false});
    home.reloadListScores(strangers);
    EXPECT_EQ(home.ownRowIndex(), 0);
    advance(3);
    EXPECT_FLOAT_EQ(home.lstScores().scrollPosition(), 0);
}

// Another player's object can carry any number as its score.
TEST_F(HomeTest, ScoresBeyondSixtyFourBitsStillShowTheirWholeNumber) {
    profile().data().score = 1;
    ViewHome& home = open();
    auto rows = std::make_shared<std::vector<LeaderboardRow>>();
    // 1e20 and -3e19 lie outside the 64-bit integer range of about ±9.2e18, where converting a
    // double to such an integer is undefined. 987654321.75 shows that the fraction is cut and not
    // rounded, which would end in 322. The expected texts follow the sorted order, so "Cut" comes
    // before "Low".
    rows->push_back({"Big", 1e20, std::nullopt, false});
    rows->push_back({"Low", -3e19, std::nullopt, false});
    rows->push_back({"Cut", 987654321.75, std::nullopt, false});
    home.reloadListScores(rows);
    std::vector<std::string> shown;
    for (const auto& item : home.lstScores().items()) {
        auto row = std::dynamic_pointer_cast<DisplayObjectContainer>(item.object("linha"));
        shown.push_back(dynamic_cast<TextField&>(*row->getChildByName("score")).text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"100000000000000000000", "987654321",
                                               "-30000000000000000000"}));
}

TEST_F(HomeTest, SignedOutTabsShowThePlayerAndTheFourComputerOpponents) {
    profile().data().score = 1;
    ViewHome& home = open();
    EXPECT_EQ(button("btnScoreGlobal").upState(), sdPictures()->getTexture("btGlobalSelected"));
    EXPECT_EQ(home.lstScores().numItems(), 5);
    tap("btnScoreFriend");
    EXPECT_EQ(button("btnScoreFriend").upState(), sdPictures()->getTexture("btFriendsSelected"));
    EXPECT_EQ(button("btnScoreGlobal").upState(), sdPictures()->getTexture("btGlobalEnabled"));
    ASSERT_EQ(home.lstScores().numItems(), 5);
    // Starts above the scores in play, so the first row passes and each later one is compared with
    // the row before it.
    double last = 1e300;
    for (const auto& item : home.lstScores().items()) {
        auto row = std::dynamic_pointer_cast<DisplayObjectContainer>(item.object("linha"));
        const double score =
            std::stod(dynamic_cast<TextField&>(*row->getChildByName("score")).text());
        EXPECT_LE(score, last);
        last = score;
    }
}

// Return and the tap on btPlay count one play each, which makes two. The score of 1 keeps the
// first-run help away, so the single help request comes from btHelp.
TEST_F(HomeTest, EnterPressesPlayAndTheButtonsSendTheirEvents) {
    profile().data().score = 1;
    ViewHome& home = open();
    int plays = 0, abouts = 0;
    engine_->stage().addEventListener(ViewHome::PLAYGAME, [&](Event&) { ++plays; });
    engine_->stage().addEventListener(ViewHome::ABOUT, [&](Event&) { ++abouts; });
    EXPECT_TRUE(home.onKey("Return"));
    tap("btPlay");
    tap("btInfo");
    tap("btHelp");
    EXPECT_EQ(plays, 2);
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(helpRequests_, 1);
}

}  // namespace
}  // namespace zor
