#include "game/OutcomeBanner.h"

#include <algorithm>
#include <string>

#include "platform/display/Engine.h"

namespace zor {

using namespace platform::display;

namespace {

struct Palette {
    std::uint32_t won, lost, draw, band;
};

// Neon cyan and magenta; teal and rose over deep violet; gold and ember over dark stone; and
// marker green, red and blue, which read on notebook paper, under a light band.
constexpr Palette kPalettes[] = {
    {0x3ff7f0, 0xff4fb0, 0xf2f2ff, 0x0a0626},
    {0x5cf2d6, 0xff7a9a, 0xe6dcff, 0x120a2e},
    {0xf7cf4a, 0xff7a45, 0xe8f0d0, 0x1c140a},
    {0x1f9e4a, 0xd8322e, 0x2f5fbf, 0xfbf8ee},
};

const Palette& paletteFor(int theme) {
    return kPalettes[std::clamp(theme, 1, 4) - 1];
}

}  // namespace

OutcomeBanner::OutcomeBanner(int theme, float centreX, float centreY, float width, float height)
    : theme_(theme) {
    setName("outcome");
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
    const Palette& palette = paletteFor(theme);
    switch (outcome) {
        case Outcome::Won:
            return palette.won;
        case Outcome::Lost:
            return palette.lost;
        case Outcome::Draw:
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
    stopPop();
    Engine* engine = Engine::current();
    if (!engine) {
        return;
    }
    // A pop from a little larger, so that a repeated outcome still reads as a new round.
    setScale(1.35f);
    pop_ = std::make_shared<Tween>(POP_SECONDS, Transition::EaseOut);
    pop_->animate([this](float scale) { setScale(scale); }, 1.35f, 1.0f);
    engine->juggler().add(pop_);
}

void OutcomeBanner::clear() {
    stopPop();
    outcome_ = Outcome::None;
    word_->setText("");
    setVisible(false);
}

void OutcomeBanner::stopPop() {
    if (pop_) {
        if (Engine* engine = Engine::current()) {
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
