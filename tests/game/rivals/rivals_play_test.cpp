// The rivals mode as a player meets it: the switch beside Play, the card that picks a rival, a
// match of first to five against the rival's habit, the result card, and the way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/GameDriver.h"
#include "game/Fixo.h"
#include "game/ViewHelp.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"
#include "game/rivals/RivalPicker.h"
#include "game/rivals/RivalResult.h"
#include "game/rivals/RivalsPlay.h"
#include "game/rivals/RivalsSwitch.h"
#include "platform/runtime/KeyValueStore.h"

namespace zor {
namespace {

using namespace platform::display;
using gametest::GameDriver;
using gametest::ScriptedRandom;
using rivals::RivalsPlay;
using rivals::RivalsSwitch;

class RivalsTest : public ::testing::Test {
  protected:
    RivalsTest() {
        EXPECT_TRUE(game.assets().hasTexture("bg01RivalPanel"))
            << "the generated assets are missing: build zor_assets";
        game.useScreen(ScreenKind::Play, [this] { return std::make_shared<ViewPlay>(random); });
    }

    ViewPlay& openPlay() {
        ViewPlay* play = game.open<ViewPlay>(ScreenKind::Play);
        EXPECT_NE(play, nullptr);
        return *play;
    }
    // One round in which the rival shows `rival` (its habit left out) and the player `player`.
    void round(int player, int rival) {
        random.then(0.999).then((rival - 100) / 5.0 + 0.1);
        EXPECT_TRUE(game.tap(std::to_string(player))) << player;
        game.advance(ViewPlay::ROUND_RESET_MS);
    }
    bool shown(const std::string& name) {
        const DisplayObject* object = game.findByName(name);
        return object && object->visible();
    }

    GameDriver game;
    ScriptedRandom random{0.5};
};

TEST_F(RivalsTest, TheSwitchBesidePlayIsKeptBesideTheProfileAndStartsOff) {
    game.profile().data().score = 10;  // no first-run help over the home screen
    game.profile().saveData();
    const ProfileRecord before = game.profile().data();
    game.open<ViewHome>(ScreenKind::Home);
    auto* button = game.find<Button>("btRivals");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(RivalsSwitch::isOn()) << "off on a new profile";
    EXPECT_EQ(button->upState(), game.assets().getTexture("btRivalsOff"));

    ASSERT_TRUE(game.tap("btRivals"));
    EXPECT_TRUE(RivalsSwitch::isOn());
    EXPECT_EQ(button->upState(), game.assets().getTexture("btRivalsOn"));
    // Under its own key: the profile record, as a new start and a dump read it, is unchanged.
    EXPECT_EQ(game.storedProfile(), before);
    auto store = platform::runtime::KeyValueStore::open(game.dataDir(), ZorProfile::STORE_NAME);
    ASSERT_NE(store, nullptr);
    const auto kept = store->get(RivalsSwitch::KEY);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value, true);

    // The next visit of the home screen shows it on; a second press turns it off.
    game.open<ViewHome>(ScreenKind::Home);
    button = game.find<Button>("btRivals");
    EXPECT_EQ(button->upState(), game.assets().getTexture("btRivalsOn"));
    ASSERT_TRUE(game.tap("btRivals"));
    EXPECT_FALSE(RivalsSwitch::isOn());
    EXPECT_EQ(button->upState(), game.assets().getTexture("btRivalsOff"));
}

TEST_F(RivalsTest, AStoredValueThatIsNoSwitchReadsAsOff) {
    for (const platform::runtime::TypedObject& stored :
         {platform::runtime::TypedObject{RivalsSwitch::TYPE_ALIAS, "yes"},
          platform::runtime::TypedObject{"eliforproz", true},
          platform::runtime::TypedObject{RivalsSwitch::TYPE_ALIAS, false}}) {
        ASSERT_TRUE(game.profile().store()->put(RivalsSwitch::KEY, stored));
        EXPECT_FALSE(RivalsSwitch::isOn()) << stored.value;
    }
}

TEST_F(RivalsTest, TheClassicGameKnowsNothingOfRivals) {
    ViewPlay& play = openPlay();
    EXPECT_EQ(play.rivals(), nullptr);
    EXPECT_EQ(game.countNamed("rivalPicker"), 0);
    EXPECT_EQ(game.countNamed("txfRivalLine"), 0);
    game.root().showHideViewFast(ScreenKind::Help);
    EXPECT_EQ(game.countNamed("help04"), 0);
}

TEST_F(RivalsTest, ThePickerShowsEachRivalWithItsLineAndStartsTheMatch) {
    RivalsSwitch::set(true);
    ViewPlay& play = openPlay();
    ASSERT_NE(play.rivals(), nullptr);
    EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Picking);
    EXPECT_EQ(game.text("txfPickName"), "Vix");
    EXPECT_EQ(game.text("txfPickLine"), "Vix loves rock");
    EXPECT_FALSE(shown("txfRivalLine"));

    // The card takes the touches and keys of the hands below it.
    EXPECT_FALSE(game.tap("100"));
    game.key("1");
    EXPECT_EQ(play.handPlayer(), -1);
    EXPECT_EQ(game.text("txfPlacarPlayer"), "0");

    const struct {
        const char* press;
        const char* name;
        const char* line;
    } steps[] = {
        {"btRivalNext", "Quen", "Quen plays a winning hand again"},
        {"btRivalNext", "Dorv", "Dorv plays what beats your last hand"},
        {"Right", "Yalm", "Yalm counters your favourite hand"},
        {"btRivalNext", "Vix", "Vix loves rock"},
        {"btRivalPrev", "Yalm", "Yalm counters your favourite hand"},
        {"Left", "Dorv", "Dorv plays what beats your last hand"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.press);
        if (std::string(step.press).starts_with("bt")) {
            ASSERT_TRUE(game.tap(step.press));
        } else {
            game.key(step.press);
        }
        EXPECT_EQ(game.text("txfPickName"), step.name);
        EXPECT_EQ(game.text("txfPickLine"), step.line);
        EXPECT_EQ(game.find<Image>("imgPickPortrait")->texture(),
                  game.assets().getTexture(step.name));
        // The opponent's name above, under the card, follows.
        EXPECT_EQ(game.text("txfNomeOponen"), step.name);
        EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);
        EXPECT_EQ(play.getChildAt(play.numChildren() - 1)->name(), "rivalPicker");
    }

    ASSERT_TRUE(game.tap("btRivalPlay"));
    EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Playing);
    EXPECT_EQ(game.countNamed("rivalPicker"), 0);
    EXPECT_EQ(play.npcName(), "Dorv");
    EXPECT_EQ(game.text("txfNomeOponen"), "Dorv");
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);
    EXPECT_TRUE(shown("txfRivalLine"));
    EXPECT_EQ(game.text("txfRivalLine"), "Dorv plays what beats your last hand");

    // Dorv's habit decides (the first number) and answers the player's rock with paper or
    // Spock (the second).
    round(100, 101);
    random.then(0.0).then(0.9);
    ASSERT_TRUE(game.tap("102"));
    EXPECT_EQ(play.handOponen(), 104);
    EXPECT_EQ(game.text("txfFrase"), "SPOCK smashes SCISSORS");
}

// Won, drawn, lost, won, won, won, lost, drawn, and the fifth win: 5–2 in nine rounds.
const std::vector<std::pair<int, int>> kNineRounds = {{101, 100}, {101, 101}, {100, 101},
                                                      {101, 100}, {104, 100}, {103, 101},
                                                      {101, 102}, {104, 104}, {101, 100}};

// The profile that the rounds leave behind in the classic game, on a new profile.
ProfileRecord classicProfileAfter(const std::vector<std::pair<int, int>>& rounds) {
    GameDriver classic;
    ScriptedRandom draws{0};
    classic.useScreen(ScreenKind::Play, [&] { return std::make_shared<ViewPlay>(draws); });
    classic.open<ViewPlay>(ScreenKind::Play);
    for (const auto& [player, oponen] : rounds) {
        draws.then((oponen - 100) / 5.0 + 0.1);
        EXPECT_TRUE(classic.tap(std::to_string(player)));
        classic.advance(ViewPlay::ROUND_RESET_MS);
    }
    return classic.profile().data();
}

class RivalsMatchTest : public RivalsTest {
  protected:
    // Played before the fixture's own game exists: one game at a time holds the services.
    static void SetUpTestSuite() { classic = classicProfileAfter(kNineRounds); }
    static inline ProfileRecord classic;
};

// The same rounds in the classic game and against a rival leave the same profile behind: wins,
// score, experience, levels and achievements count alike.
TEST_F(RivalsMatchTest, AMatchEndsAtFiveWithItsResultAndCountsAsTheClassicGame) {
    const auto& rounds = kNineRounds;
    RivalsSwitch::set(true);
    ViewPlay& play = openPlay();
    ASSERT_TRUE(game.tap("btRivalPlay"));
    for (std::size_t i = 0; i + 1 < rounds.size(); ++i) {
        round(rounds[i].first, rounds[i].second);
        EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Playing) << i;
    }
    // The fifth won round ends the match; its phrase stays in view, then the card comes.
    random.then(0.999).then(0.1);
    ASSERT_TRUE(game.tap("101"));
    EXPECT_EQ(game.text("txfPlacarPlayer"), "5");
    EXPECT_EQ(game.text("txfPlacarOponen"), "2");
    EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Finished);
    EXPECT_EQ(game.profile().data().score, classic.score);
    EXPECT_EQ(game.profile().data().exp, classic.exp);
    EXPECT_EQ(game.profile().data().lvl, classic.lvl);
    EXPECT_EQ(game.profile().data().winsPaper, classic.winsPaper);
    EXPECT_EQ(game.profile().data().achivsConq, classic.achivsConq);
    EXPECT_EQ(game.storedProfile()->otherFields, classic.otherFields) << "nothing new stored";

    game.advance(RivalsPlay::RESULT_DELAY_MS / 2);
    EXPECT_EQ(game.countNamed("rivalResult"), 0);
    game.key("1");
    game.advance(RivalsPlay::RESULT_DELAY_MS);
    EXPECT_EQ(game.text("txfPlacarPlayer"), "5") << "no round after the match";
    ASSERT_EQ(game.countNamed("rivalResult"), 1);
    EXPECT_EQ(game.text("txfResultTitle"), "YOU WIN!");
    EXPECT_EQ(game.text("txfResultPlayer"), "5");
    EXPECT_EQ(game.text("txfResultRival"), "2");
    EXPECT_EQ(game.text("txfResultRounds"), "9 rounds, 2 drawn");
    const long long score = static_cast<long long>(classic.score);
    EXPECT_EQ(game.text("txfResultGain"),
              "+" + std::to_string(score) + " score   +" + std::to_string(classic.exp) + " exp");
    EXPECT_EQ(game.text("txfResultLevel"), "LEVEL UP! level " + std::to_string(classic.lvl));
    EXPECT_EQ(game.countNamed("imgRound9"), 1);
    EXPECT_EQ(game.find<Image>("imgRound2")->texture(),
              game.assets().getTexture("rivalRoundDrawn"));
    EXPECT_EQ(game.find<Image>("imgRound3")->texture(), game.assets().getTexture("rivalRoundLost"));
    EXPECT_FALSE(game.tap("100")) << "the card covers the hands";

    // A rematch: the same rival, 0–0, at once.
    ASSERT_TRUE(game.tap("btRematch"));
    EXPECT_EQ(game.countNamed("rivalResult"), 0);
    EXPECT_EQ(game.countNamed("rivalPicker"), 0);
    EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Playing);
    EXPECT_EQ(play.rivals()->rival().name, "Vix");
    EXPECT_EQ(game.text("txfPlacarPlayer"), "0");
    EXPECT_EQ(game.text("txfFrase"), "");
    EXPECT_EQ(play.rivals()->memory().rounds(), 0);
}

TEST_F(RivalsTest, ALostMatchNamesTheRivalAndHomeLeavesWithTheProfileSaved) {
    RivalsSwitch::set(true);
    ViewPlay& play = openPlay();
    ASSERT_TRUE(game.tap("btRivalNext"));
    ASSERT_TRUE(game.tap("btRivalPlay"));
    for (int i = 0; i < 5; ++i) {
        round(100, 101);
    }
    game.advance(RivalsPlay::RESULT_DELAY_MS);
    EXPECT_EQ(game.text("txfResultTitle"), "QUEN WINS");
    EXPECT_EQ(game.text("txfResultGain"), "+0 score   +0 exp");
    EXPECT_EQ(game.text("txfResultLevel"), "level 1");
    game.profile().data().name = "Ana";  // a change not saved yet
    ASSERT_TRUE(game.tap("btRivalHome"));
    EXPECT_TRUE(play.left());
    EXPECT_NE(game.active<ViewHome>(), nullptr);
    EXPECT_EQ(game.storedProfile()->name, "Ana");
}

TEST_F(RivalsTest, AnOnlineMatchTakesTheScreenAndEndsBackAtThePicker) {
    RivalsSwitch::set(true);
    ViewPlay& play = openPlay();
    ASSERT_TRUE(game.tap("btRivalNext"));
    ASSERT_TRUE(game.tap("btRivalPlay"));
    round(101, 100);

    std::vector<std::string> sent;
    play.setPlayOnline({[&](const std::string& type, const std::string& value) {
                            sent.push_back(type + ":" + value);
                        },
                        [] {}});
    EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Away);
    EXPECT_FALSE(shown("txfRivalLine"));
    ASSERT_TRUE(game.tap("100"));
    play.setHandOponen(102);
    EXPECT_EQ(game.text("txfPlacarPlayer"), "1") << "online rounds are the classic ones";
    EXPECT_EQ(sent.front(), "hand:100");

    play.setPlayOffline();  // the online match ends
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(play.rivals()->stage(), RivalsPlay::Stage::Picking);
    EXPECT_EQ(game.text("txfPickName"), "Quen") << "the rival met last";
    EXPECT_EQ(game.text("txfPlacarPlayer"), "0");
}

TEST_F(RivalsTest, TheHelpGainsTheRivalsPageWhileTheModeIsOn) {
    RivalsSwitch::set(true);
    game.root().showHideViewFast(ScreenKind::Help);
    auto* help = game.overlay<ViewHelp>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(ViewHelp::pageNames().back(), "help04");
    EXPECT_EQ(game.countNamed("help04"), 1);
    EXPECT_EQ(game.countNamed("dotPage4"), 1);
    for (int press = 0; press < 4; ++press) {
        game.key("Down");
        game.advance(500);
    }
    EXPECT_EQ(help->currentPage(), 3);
}

}  // namespace
}  // namespace zor
