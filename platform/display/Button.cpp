/*
 * Turns raw touches into a button press and draws the matching look. The touch listener follows
 * one pointer by its id from going down to coming up, and setDown and setEnabled record the
 * resulting state. refreshLook then derives picture, scale, offset and opacity from that state, so
 * a change to a field it reads shows only after it runs. The visible parts sit in an inner sprite,
 * which lets the look shrink without changing the button's own coordinates.
 */
#include "platform/display/Button.h"

#include "platform/display/TouchEvent.h"

namespace platform::display {

namespace {

// text() returns a reference, so a button without a label needs a string that outlives the call.
const std::string kNoText;

}  // namespace

Button::Button(std::shared_ptr<Texture> upState, std::string text,
               std::shared_ptr<Texture> downState)
    : upState_(upState ? std::move(upState) : Texture::empty()),
      downState_(std::move(downState)),
      contents_(std::make_shared<Sprite>()),
      background_(std::make_shared<Image>(upState_)) {
    contents_->addChild(background_);
    addChild(contents_);
    if (!text.empty()) {
        setText(std::move(text));
    }
    addEventListener(Event::Touch, [this](Event& event) {
        if (const auto* touch = dynamic_cast<const TouchEvent*>(&event)) {
            onTouch(*touch);
        }
    });
}

void Button::setUpState(std::shared_ptr<Texture> texture) {
    upState_ = texture ? std::move(texture) : Texture::empty();
    refreshLook();
}

const std::string& Button::text() const {
    return label_ ? label_->text() : kNoText;
}

void Button::setText(std::string text) {
    ensureLabel();
    label_->setText(std::move(text));
}

void Button::ensureLabel() {
    if (!label_) {
        label_ = std::make_shared<TextField>(upState_->width(), upState_->height(), "", textStyle_,
                                             textColor_);
        label_->setTouchable(false);
        contents_->addChild(label_);
    }
}

void Button::setEnabled(bool value) {
    enabled_ = value;
    if (!enabled_) {
        // With the pointer forgotten, its later release triggers nothing, even if the button is
        // enabled again by then.
        pressingTouch_.reset();
        down_ = false;
    }
    refreshLook();
}

void Button::setDown(bool down) {
    if (down != down_) {
        down_ = down;
        refreshLook();
    }
}

void Button::refreshLook() {
    const bool showDownPicture = down_ && downState_;
    background_->setTexture(showDownPicture ? downState_ : upState_);
    background_->readjustSize();
    if (label_) {
        label_->setWidth(upState_->width());
        label_->setHeight(upState_->height());
    }
    // Shrinks around the centre, unless a picture of its own shows the pressed look.
    const float scale = down_ && !downState_ ? scaleWhenDown_ : 1.0f;
    contents_->setScale(scale);
    // Half the lost size goes to each side: 100 units wide at scale 0.9 gives an offset of 5, so
    // the picture spans 5 to 95.
    contents_->setPosition((1 - scale) * upState_->width() / 2,
                           (1 - scale) * upState_->height() / 2);
    contents_->setAlpha(enabled_ ? 1.0f : alphaWhenDisabled_);
}

bool Button::isOnButton(const Touch& touch) const {
    const Point local = touch.getLocation(*this);
    // Measures against the unshrunk up picture, so the pressed look never changes the area that
    // counts.
    return Rectangle{0, 0, upState_->width(), upState_->height()}.contains(local);
}

void Button::onTouch(const TouchEvent& event) {
    if (!enabled_) {
        return;
    }
    if (!pressingTouch_) {
        if (const Touch* began = event.getTouch(this, TouchPhase::Began)) {
            pressingTouch_ = began->id;
            setDown(true);
        }
        return;
    }
    for (const Touch* touch : event.getTouches(this)) {
        if (touch->id != *pressingTouch_) {
            continue;
        }
        if (touch->phase == TouchPhase::Moved) {
            // Sliding off only lifts the look; the pointer stays tracked, and sliding back presses
            // again.
            setDown(isOnButton(*touch));
        } else if (touch->phase == TouchPhase::Ended) {
            const bool triggered = isOnButton(*touch);
            pressingTouch_.reset();
            setDown(false);
            if (triggered) {
                dispatchEventWith(Event::Triggered, true);
            }
            // The loop has to end here, because its id check dereferences pressingTouch_, which is
            // now empty.
            return;
        }
    }
}

}  // namespace platform::display
