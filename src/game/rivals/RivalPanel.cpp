/*
 * Builds the base that the rivals cards share: a dark shade, then the themed frame above it, to
 * which derived cards add their own elements.
 */
#include "game/rivals/RivalPanel.h"

#include "platform/display/Quad.h"

namespace zor::rivals {

using namespace platform::display;

namespace {

constexpr float kShadeAlpha = 0.6f;
constexpr float kTextMargin = 40;

}  // namespace

RivalPanel::RivalPanel(int theme, const std::string& name) : theme_(theme) {
    setName(name);
    auto shade = addChild(std::make_shared<Quad>(1000, 1280, 0x000000));
    shade->setName(name + "Shade");
    shade->setAlpha(kShadeAlpha);
    auto frame = addPicture(themed("RivalPanel"), X, Y, WIDTH, HEIGHT);
    frame->setTouchable(false);
}

std::string RivalPanel::themed(std::string_view element) const {
    // Theme 3 and "RivalPanel" give "bg03RivalPanel".
    return "bg0" + std::to_string(theme_) + std::string(element);
}

std::shared_ptr<TextField> RivalPanel::addLine(const std::string& name, float top, float height,
                                               float size, const std::string& text) {
    // The margin is taken from both sides, so a line starts at x 140 and is 720 wide.
    auto field = addText(X + kTextMargin, Y + top, WIDTH - 2 * kTextMargin, height, size, text);
    field->setName(name);
    return field;
}

}  // namespace zor::rivals
