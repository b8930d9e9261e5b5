#pragma once

#include <memory>

#include "platform/display/Image.h"
#include "platform/display/Sprite.h"
#include "platform/display/Tween.h"

namespace zor {

// A hand picture that turns round its centre without end. The picture's top-left corner lies at
// the given x, y; the holder stands at the picture's centre, which is its pivot, so the picture
// turns in place. Changing the picture keeps the size and the turning.
class SpinningHand : public platform::display::Sprite {
  public:
    static constexpr double SECONDS_PER_TURN = 2;
    // How the hand answers a round's outcome: a winning hand pops up and back, a losing one
    // shakes and dims for a moment, a drawn one dips. Each is over within REACTION_SECONDS,
    // before the next round can start.
    enum class Reaction { None, Win, Loss, Draw };
    static constexpr double REACTION_SECONDS = 0.45;

    // `clockwise` false turns by −360 degrees a turn, true by +360.
    SpinningHand(std::shared_ptr<platform::display::Texture> texture, float x, float y, float width,
                 float height, bool clockwise);

    // Starts turning on the current engine's juggler; not while the profile asks for less motion.
    void start();
    // Stops turning where it is.
    void stop();
    bool spinning() const { return tween_ != nullptr; }

    const std::shared_ptr<platform::display::Texture>& texture() const {
        return picture_->texture();
    }
    void setTexture(std::shared_ptr<platform::display::Texture> texture);

    // Plays `reaction` on the current engine's juggler, ending one still playing first.
    void react(Reaction reaction);
    // The reaction played last (None before any).
    Reaction lastReaction() const { return reaction_; }
    const platform::display::Image& picture() const { return *picture_; }

    void dispose() override;

  private:
    std::shared_ptr<platform::display::Image> picture_;
    void showReaction(float progress);
    void endReaction();

    std::shared_ptr<platform::display::Tween> tween_;
    std::shared_ptr<platform::display::Tween> reactionTween_;
    Reaction reaction_ = Reaction::None;
    float homeX_ = 0;
    bool clockwise_;
};

}  // namespace zor
