/*
 * Builds named pictures, buttons and text fields for a screen, adds them as its children and hands
 * them back so that the caller can keep or restyle them. Pictures and buttons take their image
 * from texture() and their position and size from place(), while text fields get their size on
 * construction. press() lets key handling run the same listeners as a touch.
 */
#include "game/Screen.h"

#include "ZorRoot.h"
#include "platform/display/AssetManager.h"

namespace zor {

using namespace platform::display;

std::shared_ptr<Texture> Screen::texture(const std::string& name) {
    AssetManager* assets = ZorRoot::assets();
    // Without an asset manager the empty texture stands in, so a screen can still be built.
    return assets ? assets->getTexture(name) : Texture::empty();
}

namespace {

void place(DisplayObject& object, float x, float y, float w, float h) {
    object.setPosition(x, y);
    // Each size is tested alone: w 200 with h 0 sets the width and skips the height call.
    if (w > 0) {
        object.setWidth(w);
    }
    if (h > 0) {
        object.setHeight(h);
    }
}

}  // namespace

std::shared_ptr<Image> Screen::addPicture(const std::string& name, float x, float y, float w,
                                          float h) {
    auto image = addChild(std::make_shared<Image>(texture(name)));
    image->setName(name);
    place(*image, x, y, w, h);
    return image;
}

std::shared_ptr<Button> Screen::addButton(const std::string& name, const std::string& picture,
                                          float x, float y, float w, float h) {
    auto button = addChild(std::make_shared<Button>(texture(picture)));
    button->setName(name);
    place(*button, x, y, w, h);
    return button;
}

std::shared_ptr<TextField> Screen::addText(float x, float y, float w, float h, float size,
                                           const std::string& text, HAlign align) {
    TextStyle style;
    style.size = size;
    style.bold = true;
    style.hAlign = align;
    auto field = addChild(std::make_shared<TextField>(w, h, text, style, 0xFFFFFF));
    field->setPosition(x, y);
    // Text laid over a button, such as the home screen's login label, must let the touch through.
    field->setTouchable(false);
    return field;
}

void Screen::press(Button& button) {
    // A hidden button ignores the press too.
    if (button.enabled() && button.visible()) {
        button.dispatchEventWith(Event::Triggered, true);
    }
}

}  // namespace zor
