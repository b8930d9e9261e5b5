/*
 * Shows one outcome word on a band and pops it in by scaling the whole sprite. show() sets the
 * word and colour first and then replaces any running pop, while clear() and show(None) empty the
 * word and hide the banner. Without a current engine the word simply appears at normal size.
 */
#include "game/OutcomeBanner.h"

#include <algorithm>
#include <string>

#include "game/Fixo.h"
#include "platform/display/Engine.h"

namespace zor {

using namespace platform::display;

namespace {

// A theme outside the table takes the colours of the nearest one.
const OutcomeColours& paletteFor(int theme) {
    // Clamping comes before the cast, because a negative theme turned into size_t would be a huge
    // index. Themes count from 1, so theme 1, and also 0, reads index 0.
    return Fixo::themes[static_cast<std::size_t>(std::clamp(theme, 1, Fixo::THEME_COUNT) - 1)]
        .outcome;
}

}  // namespace

OutcomeBanner::OutcomeBanner(int theme, float centreX, float centreY, float width, float height)
    : theme_(theme) {
    setName("outcome");
    // With the pivot at the centre, setPosition() places the middle of the banner and the pop
    // grows evenly to all sides.
    setPivotX(width / 2);
    setPivotY(height / 2);
    setPosition(centreX, centreY);
    setTouchable(false);

    band_ = addChild(std::make_shared<Quad>(width, height, paletteFor(theme).band));
    band_->setName("outcomeBand");
    band_->setAlpha(0.78f);
    TextStyle style;
    style.size = height * 0.72f;
    style.bold = true;
    style.wrap = false;
    word_ = addChild(std::make_shared<TextField>(width, height, "", style, 0xffffff));
    word_->setName("outcomeWord");
    setVisible(false);
}

std::string_view OutcomeBanner::textFor(Outcome outcome) {
    switch (outcome) {
        case Outcome::Won:
            return WON_TEXT;
        case Outcome::Lost:
            return LOST_TEXT;
        case Outcome::Draw:
            return DRAW_TEXT;
        case Outcome::None:
            break;
    }
    return "";
}

std::uint32_t OutcomeBanner::colourFor(int theme, Outcome outcome) {
    const OutcomeColours& palette = paletteFor(theme);
    switch (outcome) {
        case Outcome::Won:
            return palette.won;
        case Outcome::Lost:
            return palette.lost;
        case Outcome::Draw:
        // None has no colour of its own and shares the draw colour, so every value gives a usable
        // result.
        case Outcome::None:
            break;
    }
    return palette.draw;
}

void OutcomeBanner::show(Outcome outcome) {
    if (outcome == Outcome::None) {
        clear();
        return;
    }
    outcome_ = outcome;
    word_->setText(std::string(textFor(outcome)));
    word_->setColor(colourFor(theme_, outcome));
    setVisible(true);
    // Ends a pop still running and puts the scale back to 1, so two tweens never drive the scale
    // together.
    stopPop();
    Engine* engine = Engine::current();
    if (!engine) {
        return;
    }
    // A pop from a little larger, so that a repeated outcome still reads as a new round.
    setScale(1.35f);
    // Nothing resets pop_ when the tween completes, so a non-null pop_ does not mean that the
    // banner is still moving.
    pop_ = std::make_shared<Tween>(POP_SECONDS, Transition::EaseOut);
    pop_->animate([this](float scale) { setScale(scale); }, 1.35f, 1.0f);
    engine->juggler().add(pop_);
}

void OutcomeBanner::clear() {
    stopPop();
    outcome_ = Outcome::None;
    // word() reads the text field itself, so hiding the banner alone would leave the old word to
    // be reported.
    word_->setText("");
    setVisible(false);
}

void OutcomeBanner::stopPop() {
    if (pop_) {
        if (Engine* engine = Engine::current()) {
            // The tween's callback captures this, which is why dispose() also comes through here.
            engine->juggler().remove(pop_.get());
        }
        pop_.reset();
    }
    setScale(1);
}

void OutcomeBanner::dispose() {
    stopPop();
    Sprite::dispose();
}

}  // namespace zor
