/*
 * Lays out the card that sums up a finished match. The constructor turns a MatchOutcome into
 * texts, a portrait and a row or two of round marks, then wires the two buttons to the callbacks
 * it was given. The outcome is not kept, so a later change to it does not reach the card. The text
 * builders are static and depend on nothing but the outcome, so they can be called without a card.
 */
#include "game/rivals/RivalResult.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zor::rivals {

using namespace platform::display;

namespace {

constexpr float kPortraitSize = 120;
constexpr float kMarkSize = 36, kMarkPitch = 46;
constexpr int kMarksPerRow = 12;
constexpr float kMarksTop = 345;
constexpr float kButtonW = 300, kButtonH = 110, kButtonGap = 40;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Just 1 takes the singular: "1 round", but "0 rounds" and "2 rounds".
std::string plural(long long count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

const char* markPicture(RoundOutcome round) {
    switch (round) {
        case RoundOutcome::Won:
            return "rivalRoundWon";
        case RoundOutcome::Lost:
            return "rivalRoundLost";
        case RoundOutcome::Drawn:
            // A draw leaves the switch for the return below, which also gives the function a
            // result for a value outside the enum.
            break;
    }
    return "rivalRoundDrawn";
}

}  // namespace

RivalResult::RivalResult(int theme, const MatchOutcome& outcome, std::function<void()> onRematch,
                         std::function<void()> onHome)
    : RivalPanel(theme, "rivalResult") {
    addLine("txfResultTitle", 60, 70, 56, title(outcome));

    auto portrait = addPicture(outcome.rivalName, X + (WIDTH - kPortraitSize) / 2, Y + 145,
                               kPortraitSize, kPortraitSize);
    portrait->setName("imgResultPortrait");
    portrait->setTouchable(false);
    // The player's points left of the rival, the rival's right of it.
    addText(X + 60, Y + 160, 200, 90, 80, std::to_string(outcome.playerPoints))
        ->setName("txfResultPlayer");
    addText(X + WIDTH - 260, Y + 160, 200, 90, 80, std::to_string(outcome.rivalPoints))
        ->setName("txfResultRival");

    addMarks(outcome.rounds);
    addLine("txfResultRounds", 450, 44, 26, roundsText(outcome));
    addLine("txfResultGain", 510, 50, 34, gainText(outcome));
    addLine("txfResultLevel", 570, 50, 30, levelText(outcome));

    // Centres the two buttons and their gap as one block: (800 - 600 - 40) / 2 is 80, so rematch
    // starts at x 180 and home at 520.
    const float left = X + (WIDTH - 2 * kButtonW - kButtonGap) / 2;
    const float top = Y + HEIGHT - kButtonH - 50;
    rematch_ = addButton("btRematch", themed("BtRematch"), left, top, kButtonW, kButtonH);
    // The listener owns the callback, as the constructor's parameter is gone by the time the
    // button is pressed; an empty callback makes the button do nothing.
    rematch_->addEventListener(Event::Triggered, [fn = std::move(onRematch)](Event&) {
        if (fn) {
            fn();
        }
    });
    auto home = addButton("btRivalHome", themed("BtRivalHome"), left + kButtonW + kButtonGap, top,
                          kButtonW, kButtonH);
    home->addEventListener(Event::Triggered, [fn = std::move(onHome)](Event&) {
        if (fn) {
            fn();
        }
    });
}

bool RivalResult::onKey(const std::string& key) {
    if (key == "Return" || key == "Keypad Enter") {
        press(*rematch_);
        return true;
    }
    return false;
}

void RivalResult::addMarks(const std::vector<RoundOutcome>& rounds) {
    // Keeps the newest rounds when there are too many: of 30 rounds, the marks show rounds 7 to
    // 30.
    const int count = std::min(static_cast<int>(rounds.size()), MAX_MARKS);
    const auto first = rounds.end() - count;
    // Rounds up, so 12 marks take one row and 13 take two; with no rounds there are no rows and
    // the loop is skipped.
    const int rows = (count + kMarksPerRow - 1) / kMarksPerRow;
    for (int i = 0; i < count; ++i) {
        const int row = i / kMarksPerRow;
        // Each row is centred; the last one may be shorter.
        const int inRow = row + 1 < rows ? kMarksPerRow : count - row * kMarksPerRow;
        // A row of n marks is n - 1 pitches plus one mark wide. For 20 marks the first row of 12
        // starts at x 229 and the second, of 8, at 321.
        const float rowLeft = X + (WIDTH - (inRow - 1) * kMarkPitch - kMarkSize) / 2;
        // Moves up half a pitch for each extra row, keeping the block centred on the same height:
        // one row sits at y 565, two at 542 and 588.
        const float top = Y + kMarksTop - (rows - 1) * kMarkPitch / 2 + row * kMarkPitch;
        auto mark = addPicture(markPicture(first[i]), rowLeft + (i % kMarksPerRow) * kMarkPitch,
                               top, kMarkSize, kMarkSize);
        // Numbers the marks on the card, not the rounds of the match: after 30 rounds, imgRound1
        // stands for round 7.
        mark->setName("imgRound" + std::to_string(i + 1));
        mark->setTouchable(false);
    }
}

std::string RivalResult::title(const MatchOutcome& outcome) {
    // Equal points count as the rival's win, since playerWon asks for strictly more.
    return outcome.playerWon() ? "YOU WIN!" : upper(outcome.rivalName) + " WINS";
}

std::string RivalResult::roundsText(const MatchOutcome& outcome) {
    const auto drawn =
        std::count(outcome.rounds.begin(), outcome.rounds.end(), RoundOutcome::Drawn);
    return plural(static_cast<long long>(outcome.rounds.size()), "round") + ", " +
           std::to_string(drawn) + " drawn";
}

std::string RivalResult::gainText(const MatchOutcome& outcome) {
    return "+" + std::to_string(outcome.scoreGained) + " score   +" +
           std::to_string(outcome.experienceGained) + " exp";
}

std::string RivalResult::levelText(const MatchOutcome& outcome) {
    // Without a rise the current level is still shown, so the line is never blank.
    if (outcome.levelAfter > outcome.levelBefore) {
        return "LEVEL UP! level " + std::to_string(outcome.levelAfter);
    }
    return "level " + std::to_string(outcome.levelAfter);
}

}  // namespace zor::rivals
