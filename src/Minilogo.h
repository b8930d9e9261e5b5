#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/utils/BadgePicture.h"
#include "platform/display/EventDispatcher.h"
#include "platform/display/Geometry.h"
#include "platform/display/Juggler.h"
#include "platform/display/Sprite.h"

namespace platform::display {
class DisplayObject;
class Image;
class Tween;
}  // namespace platform::display

namespace velloro {

// The backend's branding badge: a 280 × 90 picture that fades in over the application, lets a
// highlight slide across it, stays about three seconds and fades out again, keeping itself the
// topmost child of the stage meanwhile. Pressing it opens the backend service's web page. A
// sign-in that asks for branding adds one at most once per run; an explicit showLogo always
// adds one. Its animation runs on the stage's frames, so it stops while rendering does.
class Minilogo : public platform::display::Sprite {
  public:
    // Where a badge is in its life.
    enum class Phase { Made, FadingIn, Shown, FadingOut, Removed };

    // How the stage sits on the screen, for placing a badge by its alignment code.
    struct StageGeometry {
        // How the stage is fitted onto the screen.
        enum class Fit { Scaled, UnscaledCentred, UnscaledTop };
        float width = 0;
        float height = 0;
        // The stage size the application was designed for.
        float designWidth = 0;
        float designHeight = 0;
        Fit fit = Fit::Scaled;
    };

    static constexpr float kWidth = BadgePicture::kWidth;
    static constexpr float kHeight = BadgePicture::kHeight;
    static constexpr double kFadeSeconds = 0.5;
    static constexpr double kZingSeconds = 1.5;
    static constexpr double kShownSeconds = 3.0;
    // The highlight slides to this x of the badge's own space, past its right edge.
    static constexpr float kZingEndX = 500;

    // Whether a sign-in may still add a badge; every badge that is made turns it off.
    static bool showLogo();
    // Turns the once-per-run permission back on or off (a new run).
    static void setShowLogo(bool allowed);
    // Makes a badge with this alignment code ("BC" by default) and adds it on top of the stage
    // that `onStage` is on; returns it, or none when `onStage` is on no stage.
    static std::shared_ptr<Minilogo> add(platform::display::DisplayObject& onStage,
                                         const std::string& align = "BC");

    // The address that a press opens (with "ref=gamelogo" added to its query).
    static void setServicePage(std::string address);
    static const std::string& servicePage();

    // The centre of a badge with the alignment code on a stage of that geometry; a code not in
    // the table places it bottom centre.
    static platform::display::Point positionFor(const std::string& align,
                                                const StageGeometry& geometry);

    // A transparent badge, waiting to be added to the stage. Making one uses up the
    // once-per-run permission of the sign-ins.
    explicit Minilogo(std::string align = "BC");
    ~Minilogo() override;

    const std::string& align() const { return align_; }
    Phase phase() const { return phase_; }
    // The highlight that slides across after the fade-in.
    platform::display::DisplayObject& zing();
    // True while the badge moves itself back to the top of the stage on every frame.
    bool keepsOnTop() const { return following_; }

  private:
    void onAddedToStage();
    void onEnterFrame(double seconds);
    void onTouch(platform::display::Event& event);
    void place();
    void fade(float toAlpha, std::function<void()> onDone);
    void applyBlur();
    void slideZing();
    void beginRemoval();
    void stopFollowingStage();
    void openServicePage() const;

    std::string align_;
    Phase phase_ = Phase::Made;
    std::shared_ptr<platform::display::Image> zing_;
    // The badge's own juggler, advanced by the stage's frames.
    platform::display::Juggler juggler_;
    std::shared_ptr<platform::display::Tween> tween_;
    bool following_ = false;
    std::weak_ptr<platform::display::DisplayObject> stage_;
    std::optional<platform::display::EventDispatcher::ListenerId> resizeListener_;
    std::optional<int> pressingTouch_;
};

}  // namespace velloro
