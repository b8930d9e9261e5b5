#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/rivals/Rival.h"
#include "game/rivals/RivalPanel.h"

namespace zor::rivals {

// The card before a match in the rivals mode: one rival at a time with its portrait, its name and
// its line, arrows to the others and the button that starts the match against the one shown.
class RivalPicker : public RivalPanel {
  public:
    using Choice = std::function<void(const Rival&)>;

    // Shows rival `first` (an index into kRivals) on the theme's card; `onBrowse` hears of every
    // rival shown, the first included.
    RivalPicker(int theme, int first, Choice onPlay, Choice onBrowse = {});

    // Shows the rival `by` places on, round the four.
    void step(int by);
    const Rival& shown() const { return kRivals[index_]; }
    // Left and Right turn, Return plays.
    bool onKey(const std::string& key) override;

  private:
    void show();

    int index_;
    Choice onPlay_;
    Choice onBrowse_;
    std::shared_ptr<platform::display::Image> portrait_;
    std::shared_ptr<platform::display::TextField> name_;
    std::shared_ptr<platform::display::TextField> line_;
    std::shared_ptr<platform::display::TextField> count_;
    std::shared_ptr<platform::display::Button> play_;
};

}  // namespace zor::rivals
