#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Tween.h"

namespace zor {

// The outcome of a round at a glance: one word over the wins counters, in the colours of the
// theme, on a dark band so that it reads over any background. It pops in when a round is
// resolved and stays until the next round starts or the match ends.
class OutcomeBanner : public platform::display::Sprite {
  public:
    enum class Outcome { None, Won, Lost, Draw };
    static constexpr double POP_SECONDS = 0.3;

    static constexpr std::string_view WON_TEXT = "YOU WIN";
    static constexpr std::string_view LOST_TEXT = "YOU LOSE";
    static constexpr std::string_view DRAW_TEXT = "DRAW";

    // A banner of width × height units centred on (centreX, centreY), coloured for `theme`.
    OutcomeBanner(int theme, float centreX, float centreY, float width, float height);

    void show(Outcome outcome);
    void clear();

    Outcome outcome() const { return outcome_; }
    // The word shown, empty while no outcome is.
    const std::string& word() const { return word_->text(); }
    const platform::display::TextField& wordField() const { return *word_; }

    // The colour of each outcome's word in a theme (1 to 4).
    static std::uint32_t colourFor(int theme, Outcome outcome);
    static std::string_view textFor(Outcome outcome);

    void dispose() override;

  private:
    void stopPop();

    int theme_;
    Outcome outcome_ = Outcome::None;
    std::shared_ptr<platform::display::Quad> band_;
    std::shared_ptr<platform::display::TextField> word_;
    std::shared_ptr<platform::display::Tween> pop_;
};

}  // namespace zor
