/*
 * Plays the game's play screen through a GameDriver: taps, keys and clock steps go in, and texts,
 * pictures, sounds and the profile are read back. The computer's choices come from a scripted
 * random source, so a draw must be queued before the step that uses it, either opening a screen or
 * playing a round. Offline, a round resolves on the tap and is followed by a pause; online, it
 * waits for both hands. The profile belongs to the driver and lives on when a test opens a second
 * screen, so wins in one case count towards the level in the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../support/GameDriver.h"
#include "bridge/Message.h"
#include "game/Fixo.h"
#include "game/LevelUpFlash.h"
#include "game/OutcomeBanner.h"
#include "game/ScoreText.h"
#include "game/SpinningHand.h"
#include "game/ViewPlay.h"
#include "utils/ZorImageLoaderCache.h"
#include "utils/ZorProgressBar.h"

namespace zor {
namespace {

using namespace platform::display;
using gametest::GameDriver;
using gametest::ScriptedRandom;

// The random number that makes the computer pick `code` (100 to 104), and the one that makes
// the opening choose computer opponent `index` (0 to 3).
double handDraw(int code) {
    // Each of the five codes owns a fifth of the range from 0 to 1, and the added 0.1 aims at the
    // middle of it. Code 102 gives 2 / 5 + 0.1 = 0.5, half way between 0.4 and 0.6, so a rounding
    // error cannot tip it into a neighbour.
    return (code - 100) / 5.0 + 0.1;
}
// Here each opponent owns a quarter of the range: index 2 gives 0.5 + 0.1 = 0.6, which lies
// between 0.5 and 0.75.
double npcDraw(int index) {
    return index / 4.0 + 0.1;
}

// The play screen made by the root, with the computer's choices scripted: the first number
// picks the opponent, each round takes the next one for the computer's hand.
class PlayTest : public ::testing::Test {
  protected:
    PlayTest() {
        // Comparing pictures means nothing if every lookup gave the empty one.
        EXPECT_TRUE(game.assets().hasTexture("bg01Trip") && game.assets().hasSound("100"))
            << "the generated assets are missing: build zor_assets";
        // The root makes its play screens through this factory, so each one draws from the
        // fixture's random source. Numbers queued after the opening still reach the screen, which
        // the rounds depend on.
        game.useScreen(ScreenKind::Play, [this] { return std::make_shared<ViewPlay>(random); });
    }

    // Queues the opponent before the opening, because making the screen takes that number. The
    // effects are cleared afterwards, so that the opening's own "transition" sound does not appear
    // among the sounds a test compares. The profile is left as it is.
    ViewPlay& open(int npc = 0) {
        random.then(npcDraw(npc));
        openedAtMs = game.clock().nowMs();
        ViewPlay* play = game.open<ViewPlay>(ScreenKind::Play);
        EXPECT_NE(play, nullptr);
        game.audio().clearEffects();
        return *play;
    }
    // One round: the computer will show `oponen`, the player taps `player`; then the pause.
    void round(int player, int oponen) {
        // The tap resolves the round at once, so the computer's number has to be queued first.
        // Letting the full pause pass means the next tap is accepted again.
        random.then(handDraw(oponen));
        EXPECT_TRUE(game.tap(std::to_string(player)));
        game.advance(ViewPlay::ROUND_RESET_MS);
    }
    std::shared_ptr<Texture> picture(const std::string& name) {
        return game.assets().getTexture(name);
    }

    // Advances the clock to `ms` after the screen was made.
    void advanceToSinceOpening(double ms) {
        // Advances only by what is still missing, so time that has already passed since the
        // opening is not counted twice.
        game.advance(openedAtMs + ms - game.clock().nowMs(), 1000);
    }

    GameDriver game;
    ScriptedRandom random{0};
    double openedAtMs = 0;
};

// Works on the layout alone and opens no screen. The picture has to stay clear of both wins boxes,
// the multiplier box and the opponent's hand while keeping a width of at least 40.
TEST(NpcPicture, CoversNoneOfTheOpponentsBoxesInAnyTheme) {
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        SCOPED_TRACE(theme);
        const PlayLayout layout(theme);
        const Rectangle npc = ViewPlay::npcPicturePlace(layout);
        EXPECT_GE(npc.width, 40) << "still recognisable";
        const PlayBox frame = layout.virBox("FotoP2");
        // Themes 1 and 3 have their exact place fixed, 100 units to the left of the photo frame
        // and 100 below its top, at the frame's width. The other themes only have to meet the
        // rules that follow.
        if (theme == 1 || theme == 3) {
            EXPECT_FLOAT_EQ(npc.x, frame.x - 100);
            EXPECT_FLOAT_EQ(npc.y, frame.y + 100);
            EXPECT_FLOAT_EQ(npc.width, frame.width);
        }
        for (const char* element : {"WinsP1", "WinsP2", "ScoreMult"}) {
            const PlayBox box = layout.virBox(element);
            // The theme pictures draw the wins boxes 14 units in from the row's sides.
            const float inset = std::string(element).starts_with("Wins") ? 14 : 0;
            // Two boxes are apart when one ends before the other begins, sideways or up and down;
            // touching edges are allowed. The inset narrows the box on both sides, so the picture
            // may reach up to 14 units into the nominal width of a wins box.
            const bool apart = npc.right() <= box.x + inset || npc.x >= box.x + box.width - inset ||
                               npc.bottom() <= box.y || npc.y >= box.y + box.height;
            EXPECT_TRUE(apart) << element;
        }
        // The hand is drawn as a ring a little inside its box.
        const PlayBox hand = layout.fixBox("HandP2");
        const float cx = hand.x + hand.width / 2;
        const float cy = hand.y + hand.height / 2;
        // Clamping the centre of the hand into the picture gives the picture's point nearest to
        // it. For a hand 200 wide that point must be at least 90 away. If the centre lay inside
        // the picture, the distance would be 0 and the check would fail.
        const float nearestX = std::clamp(cx, npc.x, npc.right());
        const float nearestY = std::clamp(cy, npc.y, npc.bottom());
        EXPECT_GE(std::hypot(nearestX - cx, nearestY - cy), hand.width * 0.45f)
            << "off the hand circle";
    }
}

TEST_F(PlayTest, EachOutcomeHasItsOwnFeedbackOnBothHandsOverBeforeTheNextRound) {
    using Reaction = SpinningHand::Reaction;
    ViewPlay& play = open();
    // The places are noted before the first round, since the hands must stand exactly there again
    // after each reaction.
    const float playerX = play.imgHandPlayer().x();
    const float oponenX = play.imgHandOponen().x();
    const struct {
        const char* what;
        int player, oponen;
        Reaction mine, theirs;
    } rounds[] = {
        {"won", 100, 102, Reaction::Win, Reaction::Loss},
        {"lost", 100, 101, Reaction::Loss, Reaction::Win},
        {"drawn", 103, 103, Reaction::Draw, Reaction::Draw},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.what);
        random.then(handDraw(r.oponen));
        ASSERT_TRUE(game.tap(std::to_string(r.player)));
        EXPECT_EQ(play.imgHandPlayer().lastReaction(), r.mine);
        EXPECT_EQ(play.imgHandOponen().lastReaction(), r.theirs);
        // Half of the reaction time, in milliseconds. At its end scale and alpha are back at 1, so
        // the effect can only be seen on the way.
        game.advance(SpinningHand::REACTION_SECONDS * 1000 / 2);
        // Half way: a winner is bigger, a loser dimmed, a draw smaller, on each side.
        for (const auto& [hand, reaction] : {std::pair{&play.imgHandPlayer(), r.mine},
                                             std::pair{&play.imgHandOponen(), r.theirs}}) {
            if (reaction == Reaction::Win) {
                EXPECT_GT(hand->scaleX(), 1.2f);
            } else if (reaction == Reaction::Loss) {
                EXPECT_LT(hand->alpha(), 0.7f);
            } else {
                EXPECT_LT(hand->scaleX(), 0.95f);
            }
        }
        // Lets the rest of the reaction and the round's pause go by, so the next tap in the loop
        // counts and the checks see the hands at rest.
        game.advance(ViewPlay::ROUND_RESET_MS);
        for (const SpinningHand* hand : {&play.imgHandPlayer(), &play.imgHandOponen()}) {
            EXPECT_FLOAT_EQ(hand->scaleX(), 1);
            EXPECT_FLOAT_EQ(hand->alpha(), 1);
        }
        EXPECT_FLOAT_EQ(play.imgHandPlayer().x(), playerX);
        EXPECT_FLOAT_EQ(play.imgHandOponen().x(), oponenX);
    }
}

TEST_F(PlayTest, OpensInTheProfilesThemeFromTheLayoutTable) {
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        SCOPED_TRACE(theme);
        game.profile().data().currentTema = theme;
        game.profile().data().lvl = 3;
        game.profile().data().score = 125.6;
        // Held already, so that opening the fourth theme unlocks nothing.
        game.profile().data().achivsConq[Fixo::ACHIV_GUMP] = true;
        // Number 0.6 picks the opponent with index 2, who is expected below as "Dorv".
        random.then(npcDraw(2));
        // Kept as a starting value, because the count goes on over the themes of this loop and
        // only the difference belongs to this opening.
        const int musicStarts = game.audio().music().musicStarts();
        // The opening's own sound is checked here, so the effects are cleared before the opening
        // and not after it, as open() would do.
        game.audio().clearEffects();
        ViewPlay* play = game.open<ViewPlay>(ScreenKind::Play);
        ASSERT_NE(play, nullptr);
        const PlayLayout& layout = play->layout();
        const std::string bg = "bg0" + std::to_string(theme);

        EXPECT_EQ(game.audio().effects(), std::vector<std::string>{"transition"});
        EXPECT_EQ(game.audio().music().musicStarts(), musicStarts + 1);

        auto* background = game.find<Image>(bg + "Trip");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->blendMode(), Blend::None);
        // Index 0 is drawn first, so everything else on the screen lies over the background.
        EXPECT_EQ(play->getChildIndex(background), 0);
        EXPECT_NE(background->filter(), nullptr);  // the hue animation

        // Hand buttons by code, each with its theme picture, at the row's whole-unit place.
        const char* words[] = {"Rock", "Paper", "Scissor", "Lizard", "Spock"};
        for (int i = 0; i < 5; ++i) {
            auto* button = game.find<Button>(std::to_string(100 + i));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->upState(), picture(bg + "Bt" + words[i]));
            const PlayBox box = layout.fixBox(std::string("Bt") + words[i]);
            EXPECT_FLOAT_EQ(button->x(), box.x);
            EXPECT_FLOAT_EQ(button->y(), box.y);
            EXPECT_FLOAT_EQ(button->width(), box.width);
        }
        EXPECT_EQ(game.find<Button>("btExit")->upState(), picture(bg + "BtExit"));
        EXPECT_EQ(game.find<Button>("btPvp")->upState(), picture(bg + "BtPvp"));

        // One computer opponent, named and pictured beside the opponent's photo frame.
        EXPECT_EQ(play->npcName(), "Dorv");
        EXPECT_EQ(game.text("txfNomeOponen"), "Dorv");
        EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);
        const Image* npc = play->imgOponenNpc();
        ASSERT_NE(npc, nullptr);
        EXPECT_EQ(npc->texture(), picture("Dorv"));
        const Rectangle place = ViewPlay::npcPicturePlace(layout);
        EXPECT_FLOAT_EQ(npc->x(), place.x);
        EXPECT_FLOAT_EQ(npc->y(), place.y);
        EXPECT_FLOAT_EQ(npc->width(), place.width);
        // The last child is drawn last, so nothing else on the screen can cover the opponent's
        // picture.
        EXPECT_EQ(play->getChildIndex(npc), play->numChildren() - 1);
        EXPECT_EQ(play->imgOponen().parent(), nullptr);  // only an online match shows it

        // The achievement set above adds 0.2 to the base multiplier of 1.
        EXPECT_EQ(game.text("txfScoreMult"), "SM\n1.2");
        EXPECT_EQ(game.text("txfNomePlayer"), "Player");
        // Level first, then the score without its fraction: level 3 with 125.6 points reads "3 >
        // 125".
        EXPECT_EQ(game.text("txfScorePlayer"), "3 > 125");
        EXPECT_EQ(game.text("txfScoreOponen"), "");
        EXPECT_EQ(game.text("txfPlacarPlayer"), "0");
        EXPECT_EQ(game.text("txfPlacarOponen"), "0");
        EXPECT_EQ(game.text("txfFrase"), "");
        EXPECT_EQ(game.text("txfPvpTimer"), "");
        for (const TextField* field : game.texts()) {
            if (field->name().starts_with("txf")) {
                EXPECT_EQ(field->style().font, "Audiowide");
                EXPECT_TRUE(field->style().bold);
                EXPECT_EQ(field->color(), 0xFFFFFFu);
            }
        }
        EXPECT_EQ(game.find<TextField>("txfNomePlayer")->style().hAlign, HAlign::Left);
        EXPECT_EQ(game.find<TextField>("txfNomeOponen")->style().hAlign, HAlign::Right);

        // Both hands spin, the opponent's the other way round, and keep their placeholders.
        EXPECT_EQ(play->imgHandPlayer().texture(), picture(bg + "HandP1"));
        EXPECT_EQ(play->imgHandOponen().texture(), picture(bg + "HandP2"));
        // The holder stands at the picture's centre, so the picture's corner is the row's x, y.
        const PlayBox hand = layout.fixBox("HandP2");
        EXPECT_FLOAT_EQ(play->imgHandOponen().x(), hand.x + hand.width / 2.0f);
        EXPECT_FLOAT_EQ(play->imgHandOponen().y(), hand.y + hand.height / 2.0f);
        EXPECT_FLOAT_EQ(play->imgHandOponen().pivotX(), hand.width / 2.0f);
        EXPECT_FLOAT_EQ(play->imgHandOponen().picture().width(), hand.width);
        const float before = play->imgHandPlayer().rotation();
        game.advance(250);
        EXPECT_LT(play->imgHandPlayer().rotation(), before);
        EXPECT_GT(play->imgHandOponen().rotation(), 0);

        // Each theme is opened once in this loop, so its counter stands at 1.
        EXPECT_EQ(game.profile().data().playTemas[theme], 1);
    }
}

TEST_F(PlayTest, ThePlayersPhotoFrameLoadsOnlyAnAddress) {
    ViewPlay& unsigned_ = open();
    // An empty variant means that no picture was asked for, which is right while the profile holds
    // no photo address. The variable's name ends in an underscore because the bare word is a C++
    // keyword.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(unsigned_.imgPlayer().source()));

    game.profile().data().foto = "https://graph.example/1234/picture?type=square";
    // The photo address is set before this second opening, and the new screen takes it from the
    // profile.
    ViewPlay& signedIn = open();
    const auto* address = std::get_if<std::string>(&signedIn.imgPlayer().source());
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(*address, game.profile().data().foto);
    const PlayBox frame = signedIn.layout().virBox("FotoP1");
    EXPECT_FLOAT_EQ(signedIn.imgPlayer().x(), frame.x);
    EXPECT_FLOAT_EQ(signedIn.imgPlayer().frameWidth(), frame.width);
}

TEST_F(PlayTest, RoundOutcomesShowThePhraseAndCountForTheWinner) {
    struct Case {
        int player, oponen;
        const char* phrase;
        std::vector<std::string> sounds;
        const char* placarPlayer;
        const char* placarOponen;
    };
    // The sound carries the code of the winning hand, whoever played it, and a draw has none. The
    // cases share one profile, so their order matters: the first win brings 1 experience and the
    // second makes it 2, which is level 2 and adds "transition".
    const Case cases[] = {
        {100, 102, "ROCK breaks SCISSORS", {"100"}, "1", "0"},
        {102, 101, "SCISSORS cut PAPER", {"102", "transition"}, "1", "0"},  // level 2
        {100, 101, "PAPER covers ROCK", {"101"}, "0", "1"},
        {103, 100, "ROCK crushes LIZARD", {"100"}, "0", "1"},
        {104, 104, "draw", {}, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        // A new screen for each case starts the wins counters at 0 again.
        open();
        // Copied after the opening, which itself changes the profile by counting the theme as
        // played.
        const ProfileRecord before = game.profile().data();
        random.then(handDraw(c.oponen));
        ASSERT_TRUE(game.tap(std::to_string(c.player)));
        auto* play = game.active<ViewPlay>();
        EXPECT_EQ(game.text("txfFrase"), c.phrase);
        EXPECT_EQ(game.audio().effects(), c.sounds);
        EXPECT_EQ(game.text("txfPlacarPlayer"), c.placarPlayer);
        EXPECT_EQ(game.text("txfPlacarOponen"), c.placarOponen);
        const std::string words[] = {"Rock", "Paper", "Scissor", "Lizard", "Spock"};
        // The hand codes begin at 100, so the code less 100 is the index of the word: 102 gives
        // "Scissor".
        EXPECT_EQ(play->imgHandPlayer().texture(), picture("bg01Hand" + words[c.player - 100]));
        EXPECT_EQ(play->imgHandOponen().texture(), picture("bg01Hand" + words[c.oponen - 100]));
        if (std::string(c.placarPlayer) == "0") {
            EXPECT_EQ(game.profile().data(), before) << "only a won round changes the profile";
        }
    }
}

TEST_F(PlayTest, AWonRoundScoresLevelTimesMultiplierAndGainsExperience) {
    game.profile().data().lvl = 3;
    game.profile().data().exp = 8;
    game.profile().data().score = 10;
    game.profile().data().achivsConq[Fixo::ACHIV_LOGIN] = true;  // multiplier 1.1
    open();
    ASSERT_EQ(game.text("txfScoreMult"), "SM\n1.1");

    random.then(handDraw(102));
    ASSERT_TRUE(game.tap("100"));
    const ProfileRecord& data = game.profile().data();
    EXPECT_EQ(data.winsRock, 1);
    // Level 3 times 1.1 adds 3.3 to the 10 points; the label shows the resulting 13.3 as 13.
    EXPECT_DOUBLE_EQ(data.score, 10 + 3 * 1.1);
    EXPECT_EQ(data.exp, 9);
    EXPECT_EQ(game.text("txfScorePlayer"), "3 > 13");
    // Level 3 runs from 8 to 18 experience: one point in is a tenth of the bar.
    EXPECT_NEAR(game.active<ViewPlay>()->prbExp().ratioH(), 0.1, 1e-6);
    // Read from the stored profile, so the round has been saved by now and not only when the
    // player leaves.
    EXPECT_EQ(game.storedProfile()->winsRock, 1);
}

TEST_F(PlayTest, ASecondPressWithinTheRoundsPauseIsIgnored) {
    ViewPlay& play = open();
    // Two numbers are queued although only one round may be played here. The second must survive
    // the ignored presses and is then used by the round after the pause.
    random.then(handDraw(102)).then(handDraw(100));
    ASSERT_TRUE(game.tap("100"));
    const ProfileRecord afterFirst = game.profile().data();
    const std::vector<std::string> sounds = game.audio().effects();

    // Stops one millisecond before the pause ends; the single millisecond further down then pins
    // the end exactly.
    game.advance(ViewPlay::ROUND_RESET_MS - 1);
    EXPECT_TRUE(game.tap("101"));  // the button takes it, the round does not
    game.key("5");
    EXPECT_TRUE(play.delayJogada());
    EXPECT_EQ(game.text("txfFrase"), "ROCK breaks SCISSORS");
    EXPECT_EQ(game.text("txfPlacarPlayer"), "1");
    EXPECT_EQ(game.profile().data(), afterFirst);
    EXPECT_EQ(game.audio().effects(), sounds);
    // The second number is still waiting, so the ignored presses did not even make the computer
    // choose a hand.
    EXPECT_EQ(random.left(), 1u);

    game.advance(1);
    EXPECT_FALSE(play.delayJogada());
    // Between rounds the player's hand is -1, which is no hand code.
    EXPECT_EQ(play.handPlayer(), -1);
    // The phrase and both hands stay until the next round changes them.
    EXPECT_EQ(game.text("txfFrase"), "ROCK breaks SCISSORS");
    EXPECT_EQ(play.imgHandPlayer().texture(), picture("bg01HandRock"));
    // This round takes the number left over from the start: the computer shows 100 and the
    // player's 101 beats it.
    ASSERT_TRUE(game.tap("101"));
    EXPECT_EQ(game.text("txfFrase"), "PAPER covers ROCK");
    EXPECT_EQ(game.text("txfPlacarPlayer"), "2");
}

TEST_F(PlayTest, ExperienceGainRewardsALead) {
    struct Case {
        int wonBefore, lostBefore;
        int gain;
    };
    // The expected gain is the player's lead after the win, but at least 1. From 3-1 the win makes
    // 4-1, which gains 3; from 2-2 it makes 3-2, which gains 1; from 0-4 it makes 1-4, still
    // behind, and gains 1.
    for (const Case c : {Case{0, 4, 1}, Case{3, 1, 3}, Case{0, 0, 1}, Case{2, 2, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.wonBefore << "-" << c.lostBefore);
        ViewPlay& play = open();
        for (int i = 0; i < c.lostBefore; ++i) {
            round(100, 101);
        }
        for (int i = 0; i < c.wonBefore; ++i) {
            round(100, 102);
        }
        ASSERT_EQ(play.placarPlayer(), c.wonBefore);
        ASSERT_EQ(play.placarOponen(), c.lostBefore);
        // Read after the preparing rounds, whose wins have already added experience, so the
        // difference below comes from the last round alone.
        const int exp = game.profile().data().exp;
        round(104, 100);
        EXPECT_EQ(game.profile().data().exp - exp, c.gain);
        EXPECT_EQ(game.text("txfPlacarPlayer"), std::to_string(c.wonBefore + 1));
    }
}

TEST_F(PlayTest, TheLastThemeNotYetPlayedUnlocksPlayOnAllTripsAboveTheScreen) {
    ProfileRecord& data = game.profile().data();
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        // A count above 0 means played, whatever its size. Only theme 3 is left at 0, so opening
        // it completes the set.
        data.playTemas[theme] = theme == 3 ? 0 : theme;
    }
    data.temasLiberados[3] = true;
    data.currentTema = 3;
    ViewPlay& play = open();

    EXPECT_TRUE(game.profile().data().achivsConq[Fixo::ACHIV_GUMP]);
    EXPECT_EQ(game.profile().data().playTemas[3], 1);
    ASSERT_TRUE(game.alert().isShown());
    EXPECT_EQ(game.alert().lblMessage().text(),
              "new achievement!\n\nyour multiplier increased by 0.2");
    ASSERT_NE(game.alert().imgIcone(), nullptr);
    EXPECT_EQ(game.alert().imgIcone()->texture(), picture("ach14"));
    // The last child of the root is drawn on top: the alert stands there, with the play screen
    // directly beneath it.
    EXPECT_EQ(game.root().getChildAt(game.root().numChildren() - 1).get(), &game.alert());
    EXPECT_EQ(game.root().getChildAt(game.root().numChildren() - 2).get(), &play);
    // The screen under the alert already shows the raised multiplier, 1 + 0.2.
    EXPECT_EQ(game.text("txfScoreMult"), "SM\n1.2");

    // The alert takes the touches until it is closed.
    EXPECT_FALSE(game.tap("100"));
    EXPECT_TRUE(game.tap("btnClose"));
    EXPECT_FALSE(game.alert().isShown());
    // The same tap gets through now. The round's outcome is not looked at, so no number was queued
    // for it.
    EXPECT_TRUE(game.tap("100"));
}

TEST_F(PlayTest, PlayTimeCountsWholeMinutesOnTheRuntimeClock) {
    open();
    // One millisecond short of the full minute nothing may be counted; the next millisecond must
    // count it. Measuring from the opening keeps this exact.
    advanceToSinceOpening(ViewPlay::PLAY_TIME_MS - 1);
    EXPECT_EQ(game.profile().data().minutesPlay, 0);
    game.advance(1);
    EXPECT_EQ(game.profile().data().minutesPlay, 1);
    EXPECT_TRUE(game.profile().data().achivsConq[Fixo::ACHIV_1MIN]);
    // The new minute is in the stored profile at once, without waiting for the player to leave.
    EXPECT_EQ(game.storedProfile()->minutesPlay, 1);
    ASSERT_TRUE(game.alert().isShown());  // the first minute is an achievement
    // The alert has to be closed here because it takes the touches, and the exit button is tapped
    // later on.
    ASSERT_TRUE(game.tap("btnClose"));

    // Stopping the display list (the app in the background) does not stop the count.
    game.engine().stop();
    game.advance(ViewPlay::PLAY_TIME_MS, 1000);
    EXPECT_EQ(game.profile().data().minutesPlay, 2);
    game.engine().start();

    // The part of a minute left when leaving is not counted, and nothing counts afterwards.
    game.advance(30000, 1000);
    ASSERT_TRUE(game.tap("btExit"));
    // Three more full minutes go by after leaving; a timer still running would raise the count
    // above 2.
    game.advance(3 * ViewPlay::PLAY_TIME_MS, 1000);
    EXPECT_EQ(game.profile().data().minutesPlay, 2);
}

TEST_F(PlayTest, LeavingSavesResetsAndGoesHome) {
    ViewPlay& play = open(1);
    ASSERT_EQ(play.npcName(), "Quen");
    game.profile().data().name = "Ana";  // a change not saved yet
    // Leaving resets the match and picks a new computer opponent, so that choice needs a number as
    // well: index 3 is "Yalm".
    random.then(npcDraw(3));
    ASSERT_TRUE(game.tap("btExit"));

    EXPECT_TRUE(play.left());
    EXPECT_EQ(play.npcName(), "Yalm");
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 0);  // the screen is off the stage
    EXPECT_FALSE(play.imgHandPlayer().spinning());
    EXPECT_FALSE(play.imgHandOponen().spinning());
    // The name was changed only in memory, so finding it in the stored profile shows that leaving
    // saves.
    EXPECT_EQ(game.storedProfile()->name, "Ana");
    EXPECT_NE(game.active<ViewHome>(), nullptr);
}

TEST_F(PlayTest, ARoundResetDueAfterLeavingChangesNothing) {
    auto* play = &open();
    random.then(handDraw(102));
    ASSERT_TRUE(game.tap("100"));
    // Leaves early in the pause, while the round's reset is still due.
    game.advance(100);
    ASSERT_TRUE(game.tap("btExit"));
    ASSERT_NE(game.active<ViewHome>(), nullptr);
    // Hold the screen past the reset's due time to see that nothing fires into it.
    auto kept = std::static_pointer_cast<ViewPlay>(play->sharedFromThis());

    std::vector<std::string> shown;
    // Collects the text fields that are direct children of the screen as name=text, so that any
    // changed text shows up in a single comparison.
    auto snapshot = [&] {
        std::vector<std::string> texts;
        for (const auto& child : play->children()) {
            if (const auto* field = dynamic_cast<const TextField*>(child.get())) {
                texts.push_back(field->name() + "=" + field->text());
            }
        }
        return texts;
    };
    shown = snapshot();
    // Taken after leaving, so that only later changes can make the comparison fail.
    const ProfileRecord profile = game.profile().data();
    // Twice the pause is well past the moment at which the reset would have run.
    game.advance(2 * ViewPlay::ROUND_RESET_MS);
    EXPECT_EQ(snapshot(), shown);
    EXPECT_EQ(game.profile().data(), profile);
    // The screen is in its state between rounds, with no hand picked and no pause running.
    EXPECT_EQ(kept->handPlayer(), -1);
    EXPECT_FALSE(kept->delayJogada());
}

TEST_F(PlayTest, KeysPressTheHandsInOrderAndEscapeLeaves) {
    ViewPlay& play = open();
    const char* words[] = {"Rock", "Paper", "Scissor", "Lizard", "Spock"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        // Both sides get the same code. A draw leaves the profile and the counters as they are, so
        // no level-up or achievement can get in the way of the next key.
        random.then(handDraw(100 + i));  // a draw each time
        game.key(std::to_string(i + 1));
        EXPECT_EQ(game.text("txfFrase"), "draw");
        EXPECT_EQ(play.imgHandPlayer().texture(), picture(std::string("bg01Hand") + words[i]));
        game.advance(ViewPlay::ROUND_RESET_MS);
    }
    // There are five hands, so this key must not start a round; a started round would show as a
    // running pause.
    game.key("6");
    EXPECT_FALSE(play.delayJogada());

    // Escape answers a shown alert first; only then does it leave the screen.
    game.tap("btPvp");
    ASSERT_TRUE(game.alert().isShown());
    game.key("Escape");
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_EQ(game.active<ViewPlay>(), &play);
    game.key("Escape");
    EXPECT_NE(game.active<ViewHome>(), nullptr);
}

TEST_F(PlayTest, TheOnlineButtonAsksToSignInFirst) {
    ViewPlay& play = open();
    ASSERT_TRUE(game.tap("btPvp"));
    ASSERT_TRUE(game.alert().isShown());
    EXPECT_EQ(game.alert().lblMessage().text(), "you must be logged in to play online...");
    EXPECT_EQ(game.alert().buttonPicture(), "btOk");
    // Being refused changes nothing: the mode, the room and the computer opponent stay as they
    // were before the tap.
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(play.roomId(), "$service-room$");
    EXPECT_EQ(play.roomType(), "MatchClassic");
    ASSERT_TRUE(game.tap("btnClose"));
    EXPECT_FALSE(game.alert().isShown());
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);
}

// The operations the online match drives: both hands in before a round resolves, twice the
// score, the turn countdown, and the offline reset closing the room.
TEST_F(PlayTest, AnOnlineMatchResolvesWhenBothHandsAreInAndEndsWithTheCountdown) {
    ViewPlay& play = open();
    std::vector<std::string> sent;
    int disconnects = 0;
    // Level 2 begins at 2 experience, so the two values agree and the first win is scored at level
    // 2.
    game.profile().data().lvl = 2;
    game.profile().data().exp = 2;
    // The first callback stands for sending to the room and the second for leaving it. Recording
    // the first and counting the second shows what the opponent would get and that the room is
    // left once.
    play.setPlayOnline({[&](const std::string& type, const std::string& value) {
                            sent.push_back(type + ":" + value);
                        },
                        [&] { ++disconnects; }});
    EXPECT_EQ(play.gameMode(), Fixo::ONLINE);
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 0);
    EXPECT_EQ(game.text("txfScoreMult"), "SM\n2");
    EXPECT_EQ(game.text("txfPvpTimer"), "30");

    ASSERT_TRUE(game.tap("100"));
    // The player's pick goes out at once, but the phrase stays empty and the opponent's hand keeps
    // its placeholder until the other hand arrives.
    EXPECT_EQ(sent, std::vector<std::string>{"hand:100"});
    EXPECT_EQ(game.text("txfFrase"), "");
    EXPECT_EQ(play.imgHandOponen().texture(), picture("bg01HandP2"));
    game.advance(5000, 1000);
    EXPECT_EQ(game.text("txfPvpTimer"), "25");

    // The second hand resolves the round within this call, so the score, the message and the
    // restarted countdown can be checked without moving the clock.
    play.setHandOponen(102);
    EXPECT_DOUBLE_EQ(game.profile().data().score, 4);  // level 2 × 1 × 2
    // The message carries the score first and then the level, the other way round from the label
    // on the screen.
    EXPECT_EQ(sent.back(), "levelScore:4 < 2");
    EXPECT_EQ(game.text("txfPvpTimer"), "30");
    EXPECT_EQ(game.text("txfFrase"), "");
    EXPECT_EQ(game.text("txfScoreMult"), "SM\n1");
    // Online there is no pause after a round; the next hand can be played immediately.
    EXPECT_FALSE(play.delayJogada());
    EXPECT_EQ(game.audio().effects(), std::vector<std::string>{"100"});

    // The opponent's hand first: nothing resolves until the player's pick.
    play.setHandOponen(101);
    EXPECT_EQ(game.text("txfPlacarOponen"), "0");
    ASSERT_TRUE(game.tap("103"));
    EXPECT_EQ(game.text("txfPlacarPlayer"), "2");

    // A code that is no hand counts for nobody.
    ASSERT_TRUE(game.tap("104"));
    // The code lies outside 100 to 104. The round has both hands in, yet neither counter moves.
    play.setHandOponen(250);
    EXPECT_EQ(game.text("txfPlacarPlayer"), "2");
    EXPECT_EQ(game.text("txfPlacarOponen"), "0");

    // The countdown reaches 0 after 30 seconds, but the match goes on through that last second.
    // Only the step after 0, at 31 seconds, ends it.
    game.advance(30000, 1000);
    EXPECT_EQ(game.text("txfPvpTimer"), "0");
    EXPECT_EQ(play.gameMode(), Fixo::ONLINE);
    // The return to offline play chooses a new computer opponent, so its number is queued before
    // the second that triggers the return.
    random.then(npcDraw(3));
    game.advance(1000, 1000);
    EXPECT_EQ(play.gameMode(), Fixo::OFFLINE);
    EXPECT_EQ(game.text("txfPvpTimer"), "");
    // The opponent is told before the room is left, and the player reads why the match ended.
    EXPECT_EQ(sent.back(), "timeout:");
    EXPECT_TRUE(game.alert().isShown());
    EXPECT_EQ(game.alert().lblMessage().text(), "time is up");
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(play.npcName(), "Yalm");
    EXPECT_EQ(game.countNamed("imgOponenNpc"), 1);
    EXPECT_EQ(game.text("txfPlacarPlayer"), "0");
    // A countdown left running after the match would write into the field again, so it must still
    // be empty 5 seconds later.
    game.advance(5000, 1000);
    EXPECT_EQ(game.text("txfPvpTimer"), "");
}

}  // namespace
}  // namespace zor

namespace zor {
namespace {

// The fraction is cut off towards zero, so -7.9 becomes "-7", and a result of zero loses its sign.
// Values that are not finite read "0". Large scores are written with the exact digits of the
// stored double: 9007199254740993 cannot be held and is already 9007199254740992 before the
// function sees it.
TEST(WholeScore, WritesEverySizeInDecimalDigits) {
    const struct {
        double score;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {125.6, "125"},
        {-0.5, "0"},  // no "-0"
        {-7.9, "-7"},
        {9007199254740993.0, "9007199254740992"},  // beyond 2^53 the nearest double's digits
        {1e21, "1000000000000000000000"},
        {1e30, "1000000000000000019884624838656"},
        {-1e30, "-1000000000000000019884624838656"},
        {std::nan(""), "0"},
        {INFINITY, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeScore(c.score), c.shown) << c.score;
    }
}

// Every place that shows or sends the player's score writes it with the same digits, also
// beyond the range of a 64-bit integer.
TEST_F(PlayTest, AHugeScoreShowsAndGoesOutInFullDigits) {
    // A value of 1e30 is far above the largest 64-bit integer, about 9.2e18, so a conversion
    // through such an integer could not give these digits.
    game.profile().data().score = 1e30;
    game.profile().data().lvl = 7;
    ViewPlay& play = open();
    EXPECT_EQ(game.text("txfScorePlayer"), "7 > 1000000000000000019884624838656");
    std::vector<std::string> sent;
    play.setPlayOnline({[&](const std::string& type, const std::string& value) {
                            sent.push_back(type + ":" + value);
                        },
                        [] {}});
    // The player's hand waits for the opponent's; the score is sent when the next call resolves
    // the round.
    ASSERT_TRUE(game.tap("102"));
    play.setHandOponen(102);  // a draw: the score goes out unchanged
    EXPECT_EQ(sent.back(), "levelScore:1000000000000000019884624838656 < 7");
}

}  // namespace
}  // namespace zor

namespace zor {
namespace {

TEST_F(PlayTest, EveryResolvedRoundSaysWonLostOrDrawOverTheWinsCounters) {
    using Outcome = OutcomeBanner::Outcome;
    ViewPlay& play = open();
    EXPECT_FALSE(play.outcomeBanner().visible()) << "nothing before the first round";
    const struct {
        const char* what;
        int player, oponen;
        Outcome outcome;
        const char* word;
        std::vector<std::string> sounds;  // the round's sounds, as before
    } rounds[] = {
        {"won", 100, 102, Outcome::Won, "YOU WIN", {"100"}},
        {"lost", 100, 101, Outcome::Lost, "YOU LOSE", {"101"}},
        {"drawn", 103, 103, Outcome::Draw, "DRAW", {}},
        {"won again", 104, 100, Outcome::Won, "YOU WIN", {"104", "transition"}},  // level 2
    };
    // The wins decide the sounds: 1-0 brings 1 experience, and after the loss and the draw the
    // last win makes 2-1, a lead of 1, so the total reaches 2 and level 2 adds "transition".
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.what);
        game.audio().clearEffects();
        round(r.player, r.oponen);
        EXPECT_EQ(play.outcomeBanner().outcome(), r.outcome);
        EXPECT_EQ(play.outcomeBanner().word(), r.word);
        // round() has already let the pause pass, so this also shows that the banner stays up
        // after the pause.
        EXPECT_TRUE(play.outcomeBanner().visible());
        // The 1 is the theme of this screen, which the profile has at its default.
        EXPECT_EQ(play.outcomeBanner().wordField().color(), OutcomeBanner::colourFor(1, r.outcome));
        EXPECT_EQ(game.audio().effects(), r.sounds);
    }
    // It stands over the two counters, centred between them.
    const Rectangle banner = play.outcomeBanner().getBounds(&play);
    const PlayBox wins1 = play.layout().virBox("WinsP1");
    const PlayBox wins2 = play.layout().virBox("WinsP2");
    // The banner spans at least from the left edge of the first counter to the right edge of the
    // second, and its lower edge ends no more than 10 units above them.
    EXPECT_LE(banner.x, wins1.x);
    EXPECT_GE(banner.right(), wins2.x + wins2.width);
    EXPECT_LE(banner.bottom(), wins1.y);
    EXPECT_GE(banner.bottom(), wins1.y - 10);

    // A new match starts without one.
    play.setPlayOffline();
    EXPECT_FALSE(play.outcomeBanner().visible());
    EXPECT_EQ(play.outcomeBanner().outcome(), Outcome::None);
}

TEST(OutcomeColours, EachThemeTellsTheThreeOutcomesApart) {
    using Outcome = OutcomeBanner::Outcome;
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        SCOPED_TRACE(theme);
        const auto won = OutcomeBanner::colourFor(theme, Outcome::Won);
        const auto lost = OutcomeBanner::colourFor(theme, Outcome::Lost);
        const auto draw = OutcomeBanner::colourFor(theme, Outcome::Draw);
        // All three pairs are compared, since two of the checks alone would still let the
        // remaining pair share a colour.
        EXPECT_NE(won, lost);
        EXPECT_NE(won, draw);
        EXPECT_NE(lost, draw);
    }
}

TEST_F(PlayTest, ALevelUpFlashesTheNewLevelOverTheBarWithASound) {
    ViewPlay& play = open();
    round(100, 102);  // 1 experience: level 2 is at 2
    EXPECT_FALSE(play.levelUpFlash().showing());
    EXPECT_EQ(game.audio().effects(), std::vector<std::string>{"100"});

    game.audio().clearEffects();
    // Played step by step, because round() would move the clock on before the flash could be
    // looked at.
    random.then(handDraw(102));
    ASSERT_TRUE(game.tap("100"));  // 2 more at 2–0: level 2
    EXPECT_EQ(game.profile().data().lvl, 2);
    EXPECT_TRUE(play.levelUpFlash().showing());
    EXPECT_TRUE(play.levelUpFlash().visible());
    EXPECT_EQ(play.levelUpFlash().label().text(), "LEVEL 2");
    EXPECT_EQ(game.audio().effects(), (std::vector<std::string>{"100", "transition"}));
    // Over the experience bar.
    const Rectangle label = play.levelUpFlash().label().getBounds(&play);
    const Rectangle bar = play.prbExp().getBounds(&play);
    // The label begins at or above the top of the bar and ends at or below its bottom, so it
    // covers the bar's full height.
    EXPECT_LE(label.y, bar.y);
    EXPECT_GE(label.bottom(), bar.bottom());

    // The extra 100 milliseconds take the clock clearly past the end of the flash.
    game.advance(LevelUpFlash::SECONDS * 1000 + 100);
    EXPECT_FALSE(play.levelUpFlash().showing());
    EXPECT_FALSE(play.levelUpFlash().visible());
}

// Online the phrase stays empty, but the outcome shows; and the opponent's pick is seen when
// their hand arrives before the player's own.
TEST_F(PlayTest, OnlineTheOutcomeShowsAndTheOpponentsPickIsSeen) {
    ViewPlay& play = open();
    play.setPlayOnline({[](const std::string&, const std::string&) {}, [] {}});
    EXPECT_FALSE(play.opponentReadyShown());

    // Comes in as a message with the code as text, the way a hand from the room arrives, and not
    // through setHandOponen. The player has not picked yet, so the round stays open and only the
    // ready mark appears.
    play.gotMessage(velloro::Message("hand", "102"));
    EXPECT_TRUE(play.opponentReadyShown());
    EXPECT_EQ(game.countNamed("oponenReady"), 1);
    EXPECT_EQ(play.imgHandOponen().texture(), picture("bg01HandP2")) << "the hand stays hidden";
    // The player's pick completes the round: the mark goes, and the banner reports the win of 100
    // over 102 while the phrase stays empty.
    ASSERT_TRUE(game.tap("100"));
    EXPECT_FALSE(play.opponentReadyShown());
    EXPECT_EQ(game.text("txfFrase"), "");
    EXPECT_EQ(play.outcomeBanner().word(), "YOU WIN");

    // The player's pick first: the last outcome makes way, the arrival resolves the round.
    ASSERT_TRUE(game.tap("100"));
    EXPECT_FALSE(play.outcomeBanner().visible());
    // Both hands are 100. The round resolves on arrival, so the ready mark is not left standing.
    play.gotMessage(velloro::Message("hand", "100"));
    EXPECT_FALSE(play.opponentReadyShown());
    EXPECT_EQ(play.outcomeBanner().word(), "DRAW");
}

}  // namespace
}  // namespace zor
