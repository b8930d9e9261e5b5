/*
 * Plays a short level-up effect from a single tween. show() sets the text and starts a progress
 * running from 0 to 1, and showProgress() derives all three alphas from that number. tween_
 * doubles as the answer to showing(), so completion and stop() both drop it as they hide the
 * sprite.
 */
#include "game/LevelUpFlash.h"

#include <algorithm>
#include <string>

#include "platform/display/Engine.h"

namespace zor {

using namespace platform::display;

namespace {

constexpr float kLabelHeight = 46;
constexpr float kLabelWidth = 300;

}  // namespace

LevelUpFlash::LevelUpFlash(float x, float y, float width, float height) {
    setName("levelUp");
    setTouchable(false);
    flash_ = addChild(std::make_shared<Quad>(width, height, 0xffffff));
    flash_->setName("levelUpFlash");
    flash_->setPosition(x, y);

    const float labelX = x + (width - kLabelWidth) / 2;
    // The label keeps its fixed size and is centred on the bar: for a bar at y 100 and 20 high it
    // starts at 100 + 10 - 23 = 87.
    const float labelY = y + height / 2 - kLabelHeight / 2;
    band_ = addChild(std::make_shared<Quad>(kLabelWidth, kLabelHeight, 0x000000));
    band_->setPosition(labelX, labelY);
    TextStyle style;
    style.size = 32;
    style.bold = true;
    style.wrap = false;
    label_ = addChild(std::make_shared<TextField>(kLabelWidth, kLabelHeight, "", style, 0xfff27a));
    label_->setName("levelUpLabel");
    label_->setPosition(labelX, labelY);
    setVisible(false);
}

void LevelUpFlash::show(int level) {
    stop();
    label_->setText("LEVEL " + std::to_string(level));
    setVisible(true);
    // Sets the opening alphas at once, since an earlier run leaves them faded to 0.
    showProgress(0);
    Engine* engine = Engine::current();
    if (!engine) {
        return;
    }
    tween_ = std::make_shared<Tween>(SECONDS);
    tween_->animate([this](float progress) { showProgress(progress); }, 0, 1);
    tween_->setOnComplete([this] {
        tween_.reset();
        setVisible(false);
    });
    engine->juggler().add(tween_);
}

void LevelUpFlash::showProgress(float progress) {
    // At progress 0.2 the alpha is 0.9 * (1 - 0.5) = 0.45; past FLASH_SHARE the formula turns
    // negative, hence the floor at 0.
    flash_->setAlpha(std::max(0.0f, 0.9f * (1 - progress / FLASH_SHARE)));
    const float text = progress < FADE_FROM ? 1 : std::max(0.0f, (1 - progress) / (1 - FADE_FROM));
    label_->setAlpha(text);
    band_->setAlpha(0.75f * text);
}

void LevelUpFlash::stop() {
    if (tween_) {
        if (Engine* engine = Engine::current()) {
            // The tween's callbacks hold a bare this, so it must leave the juggler before the
            // sprite goes.
            engine->juggler().remove(tween_.get());
        }
        tween_.reset();
    }
    setVisible(false);
}

void LevelUpFlash::dispose() {
    stop();
    Sprite::dispose();
}

}  // namespace zor
