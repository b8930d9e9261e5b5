/*
 * Runs a badge through one life cycle, from being added to a stage to taking itself off again.
 * Arriving on the stage places the badge and starts the fade-in; the end of that fade starts the
 * highlight and a timer, and the timer starts the fade-out that ends in removal. These steps hang
 * on the badge's own juggler, which the enter-frame event drives, so callbacks rather than the
 * caller move the phase on. Both fades and the highlight share one tween slot, while the
 * permission flag and the service page address are shared by all badges.
 */
#include "Minilogo.h"

#include <utility>

#include "bridge/LocalBackend.h"
#include "bridge/utils/BadgePicture.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Stage.h"
#include "platform/display/TouchEvent.h"
#include "platform/display/Tween.h"
#include "platform/runtime/Browser.h"
#include "platform/runtime/Log.h"

namespace velloro {
namespace {

namespace display = platform::display;
using platform::runtime::Log;
using platform::runtime::logLine;

// Shared by all badges and cleared by the constructor. add() does not consult it, so a caller that
// wants the limit has to ask showLogo() first.
bool showLogoAllowed = true;

// Getter and setter both go through this reference. The default is worked out on the first call,
// even when that call comes from setServicePage(), which then overwrites it.
std::string& servicePageAddress() {
    // The devserver that the client's default settings reach; a host sets its backend's page.
    static std::string address = localBackend::httpUrl("/");
    return address;
}

// The badge's origin is its centre, so half sizes turn up wherever an edge is needed. For the 280
// × 90 picture they are 140 and 45, the same as the insets below, so an edge-aligned badge just
// touches the edge.
constexpr float kHalfWidth = Minilogo::kWidth / 2;
constexpr float kHalfHeight = Minilogo::kHeight / 2;
// How far the alignment codes keep the badge's centre from the stage's edges.
constexpr float kEdgeInsetX = 140;
constexpr float kEdgeInsetY = 45;

// The parameter has to go before any fragment, or it would become part of the fragment. So
// "page#top" becomes "page?ref=gamelogo#top", and "page?x=1#top" becomes
// "page?x=1&ref=gamelogo#top".
std::string withGameLogoRef(const std::string& address) {
    const auto fragment = address.find('#');
    const std::string base = address.substr(0, fragment);
    const std::string rest = fragment == std::string::npos ? "" : address.substr(fragment);
    const char joiner = base.find('?') == std::string::npos ? '?' : '&';
    return base + joiner + "ref=gamelogo" + rest;
}

}  // namespace

bool Minilogo::showLogo() {
    return showLogoAllowed;
}

void Minilogo::setShowLogo(bool allowed) {
    showLogoAllowed = allowed;
}

// The stage is checked before a badge is made, because the constructor clears the shared
// permission; a call that finds no stage leaves that permission as it was.
std::shared_ptr<Minilogo> Minilogo::add(display::DisplayObject& onStage, const std::string& align) {
    display::Stage* stage = onStage.stage();
    if (stage == nullptr) {
        Log::debug(logLine("Minilogo - add(", align, ": not on a stage)"));
        return nullptr;
    }
    Log::debug(logLine("Minilogo - add(", align, ")"));
    return stage->addChild(std::make_shared<Minilogo>(align));
}

void Minilogo::setServicePage(std::string address) {
    servicePageAddress() = std::move(address);
}

const std::string& Minilogo::servicePage() {
    return servicePageAddress();
}

display::Point Minilogo::positionFor(const std::string& align, const StageGeometry& geometry) {
    const float w = geometry.width, h = geometry.height;
    float dx = 0, dy = 0;
    // An unscaled stage can be larger or smaller than the design, so half the difference is taken
    // off. With width 1000 and design width 800, dx is -100 and a "TL" badge lands at x 140 - 100
    // = 40. The vertical shift applies to the centred fit alone.
    if (geometry.fit != StageGeometry::Fit::Scaled) {
        dx = -(w - geometry.designWidth) / 2;
        dy = geometry.fit == StageGeometry::Fit::UnscaledCentred ? -(h - geometry.designHeight) / 2
                                                                 : 0;
    }
    const float left = kEdgeInsetX, centreX = w / 2, right = w - kEdgeInsetX;
    const float top = kEdgeInsetY, middle = h / 2, bottom = h - kEdgeInsetY;
    // These starting values are the "BC" position, which is why that code has no branch below.
    float x = centreX, y = bottom;
    if (align == "TL") {
        x = left, y = top;
    } else if (align == "CL") {
        x = left, y = middle;
    } else if (align == "BL") {
        x = left, y = bottom;
    } else if (align == "TC") {
        x = centreX, y = top;
    } else if (align == "CC") {
        x = centreX, y = middle;
    } else if (align == "TR") {
        x = right, y = top;
    } else if (align == "CR") {
        x = right, y = middle;
    } else if (align == "BR") {
        x = right, y = bottom;
    }
    return {dx + x, dy + y};
}

Minilogo::Minilogo(std::string align) : align_(std::move(align)) {
    showLogoAllowed = false;
    setName("minilogo");
    setAlpha(0);
    auto picture = std::make_shared<display::Image>(BadgePicture::badge());
    // Puts the picture's middle on the badge's origin, since positionFor() returns centres.
    picture->setPosition(-kHalfWidth, -kHalfHeight);
    addChild(picture);
    zing_ = std::make_shared<display::Image>(BadgePicture::zing());
    // The pivot in the middle makes the highlight turn about its own centre, and makes its x the
    // position of that centre. It starts a full width left of the badge's left edge, outside the
    // clip rectangle.
    zing_->setPivotX(zing_->width() / 2);
    zing_->setPivotY(zing_->height() / 2);
    zing_->setRotation(0.35f);
    zing_->setX(-kHalfWidth - zing_->width());
    zing_->setTouchable(false);
    addChild(zing_);
    // The highlight shows only across the badge.
    setClipRect(display::Rectangle{-kHalfWidth, -kHalfHeight, kWidth, kHeight});

    addEventListener(display::Event::AddedToStage, [this](display::Event&) { onAddedToStage(); });
    addEventListener(display::Event::RemovedFromStage,
                     [this](display::Event&) { stopFollowingStage(); });
    addEventListener(display::Event::EnterFrame, [this](display::Event& event) {
        if (const auto* frame = dynamic_cast<const display::EnterFrameEvent*>(&event)) {
            onEnterFrame(frame->passedTime());
        }
    });
    addEventListener(display::Event::Touch, [this](display::Event& event) { onTouch(event); });
}

display::DisplayObject& Minilogo::zing() {
    return *zing_;
}

// The resize listener holds a plain pointer to this badge, so it has to be gone from the stage
// before the badge is.
Minilogo::~Minilogo() {
    stopFollowingStage();
}

void Minilogo::onAddedToStage() {
    if (phase_ != Phase::Made) {
        return;  // a badge is shown once; being moved about does not start it again
    }
    display::Stage* stage = this->stage();
    // Kept as a weak pointer so the resize listener can still be taken off once stage() no longer
    // leads there, without the badge keeping the stage alive.
    stage_ = stage->sharedFromThis();
    place();
    resizeListener_ =
        stage->addEventListener(display::Event::Resize, [this](display::Event&) { place(); });
    following_ = true;
    phase_ = Phase::FadingIn;
    // The highlight and the removal timer start together when the fade-in ends. The slide takes
    // 1.5 of the 3 seconds, so it is over before the fade-out needs the tween slot.
    fade(1, [this] {
        phase_ = Phase::Shown;
        slideZing();
        juggler_.delayCall([this] { beginRemoval(); }, kShownSeconds);
    });
}

// The juggler goes first because it may finish the fade-out and remove the badge; the parent is
// therefore read afterwards and may be null. A badge nested in another container is not reordered,
// and one already on top is left alone.
void Minilogo::onEnterFrame(double seconds) {
    juggler_.advanceTime(seconds);
    display::DisplayObjectContainer* parent = this->parent();
    if (following_ && parent != nullptr && parent == stage() &&
        parent->getChildIndex(this) != parent->numChildren() - 1) {
        parent->setChildIndex(this, parent->numChildren() - 1);
    }
}

// A press counts when the same touch that began on the badge ends inside its rectangle. Sliding
// off before letting go cancels it, and other fingers' releases are ignored by their id.
void Minilogo::onTouch(display::Event& event) {
    // Presses on the badge are its own: nothing below or above it hears of them.
    event.stopPropagation();
    const auto* touches = dynamic_cast<const display::TouchEvent*>(&event);
    if (touches == nullptr) {
        return;
    }
    if (const auto* began = touches->getTouch(this, display::TouchPhase::Began)) {
        pressingTouch_ = began->id;
        return;
    }
    for (const display::Touch* touch : touches->getTouches(this, display::TouchPhase::Ended)) {
        if (pressingTouch_ && touch->id == *pressingTouch_) {
            pressingTouch_.reset();
            const display::Point local = touch->getLocation(*this);
            if (display::Rectangle{-kHalfWidth, -kHalfHeight, kWidth, kHeight}.contains(local)) {
                openServicePage();
            }
        }
    }
}

void Minilogo::openServicePage() const {
    if (!platform::runtime::Browser::open(withGameLogoRef(servicePage()))) {
        Log::debug("Error occurred!");
    }
}

// Runs on arrival and again at each resize while the listener is on. On an 800 × 600 stage "BC"
// gives (400, 555).
void Minilogo::place() {
    const display::Stage* stage = this->stage();
    if (stage == nullptr) {
        return;
    }
    // The host gives no access to a declared design size, so the design rectangle is the
    // stage's own size; the stage is always scaled to the screen.
    const StageGeometry geometry{stage->stageWidth(), stage->stageHeight(), stage->stageWidth(),
                                 stage->stageHeight(), StageGeometry::Fit::Scaled};
    const display::Point at = positionFor(align_, geometry);
    setPosition(at.x, at.y);
}

// Replaces whatever tween is running. The blur is set once before the first update, so the badge
// does not show sharp for a frame, and the filter is dropped before onDone runs.
void Minilogo::fade(float toAlpha, std::function<void()> onDone) {
    if (tween_) {
        juggler_.remove(tween_.get());
    }
    setFilter(std::make_shared<display::BlurFilter>());
    applyBlur();
    tween_ = std::make_shared<display::Tween>(sharedFromThis(), kFadeSeconds,
                                              display::Transition::EaseInQuint);
    tween_->fadeTo(toAlpha);
    tween_->setOnUpdate([this] { applyBlur(); });
    tween_->setOnComplete([this, onDone = std::move(onDone)] {
        setFilter(nullptr);
        onDone();
    });
    juggler_.add(tween_);
}

// Ties blur to transparency: alpha 0 gives 100 by 10, alpha 0.5 gives 50 by 5, alpha 1 gives none.
// Without a blur filter it does nothing.
void Minilogo::applyBlur() {
    if (auto* blur = dynamic_cast<display::BlurFilter*>(filter().get())) {
        blur->setBlurX((1 - alpha()) * 100);
        blur->setBlurY((1 - alpha()) * 10);
    }
}

void Minilogo::slideZing() {
    if (tween_) {
        juggler_.remove(tween_.get());
    }
    tween_ = std::make_shared<display::Tween>(zing_, kZingSeconds, display::Transition::EaseInOut);
    tween_->animate(display::Tween::Property::X, kZingEndX);
    juggler_.add(tween_);
}

// Following stops first, so a fading badge is neither raised to the top nor placed again.
void Minilogo::beginRemoval() {
    stopFollowingStage();
    phase_ = Phase::FadingOut;
    fade(0, [this] {
        phase_ = Phase::Removed;
        removeFromParent();
    });
}

// Can be called repeatedly: removal, leaving the stage and the destructor all come here, and the
// reset id turns later calls into no-ops.
void Minilogo::stopFollowingStage() {
    following_ = false;
    if (resizeListener_) {
        if (const auto stage = stage_.lock()) {
            stage->removeEventListener(display::Event::Resize, *resizeListener_);
        }
        resizeListener_.reset();
    }
}

}  // namespace velloro
