/*
 * Runs the game's top level: it starts the services, shows the loading picture and then switches
 * screens. start() fills the shared service set that the static accessors read and begins loading
 * assets; at ratio 1.0 onLoadingProgress() adds the alert and schedules the first screen, while
 * packSome() prepares its pictures frame by frame. Screen events then lead to setViewActive() for
 * the main layer or showHideViewFast() for the one overlay. Keys go to the topmost layer that
 * shows, and replaced screens leave through retire().
 */
#include "ZorRoot.h"

#include <chrono>
#include <sstream>
#include <string>

#include "ZorAlert.h"
#include "ZorAudioPlayer.h"
#include "ZorConnPF.h"
#include "ZorConst.h"
#include "ZorProfile.h"
#include "game/Fixo.h"
#include "game/Screen.h"
#include "platform/display/AssetManager.h"
#include "platform/display/Engine.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/Log.h"
#include "utils/HueAnimation.h"
#include "utils/ProgressBar.h"

namespace zor {

using namespace platform::display;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The part of a frame that packing the first screen's pictures may take while it is awaited.
constexpr double kPackingBudgetMs = 4;

// The runtime's clock (a manual one stands still within a frame).
double clockMs() {
    if (const platform::runtime::EventLoop* loop = platform::runtime::EventLoop::current()) {
        return loop->nowMs();
    }
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One set for the whole process, behind the static accessors, which return null for whatever is
// not filled in yet; after start() the alert is still missing until loading ends.
// installServices() fills it by position, so the order of the members matters.
struct Services {
    std::shared_ptr<AssetManager> assets;
    std::shared_ptr<ZorProfile> prof;
    std::shared_ptr<ZorConnPF> conn;
    std::shared_ptr<ZorAudioPlayer> audioPlayer;
    std::shared_ptr<ZorAlert> alert;
    ZorSettings settings;
};

Services& services() {
    static Services instance;
    return instance;
}

ZorRoot::ScreenFactory& screenFactory() {
    static ZorRoot::ScreenFactory factory;
    return factory;
}

std::string shortestDecimal(double value) {
    std::ostringstream out;
    // The default stream format drops trailing zeros, so 0.5 prints as "0.5", where std::to_string
    // would give "0.500000".
    out << value;
    return out.str();
}

// An achievement the profile unlocked: its sound, then its alert with its picture.
void announceAchievement(int achiv) {
    const Achievement& row = Fixo::achivs[achiv];
    if (AssetManager* assets = ZorRoot::assets()) {
        assets->playSound("transition");
    }
    if (ZorAlert* alert = ZorRoot::alert()) {
        alert->showAlert(
            "new achievement!\n\nyour multiplier increased by " + shortestDecimal(row.bonus), true,
            {}, Fixo::achivPictureName(achiv, true));
    }
}

// A missing picture is replaced by an empty texture, so callers always get an image to add. It
// ignores touches, being only a backdrop.
std::shared_ptr<Image> fullStagePicture(std::shared_ptr<Texture> texture) {
    auto image = std::make_shared<Image>(texture ? std::move(texture) : Texture::empty());
    image->setPosition(0, 0);
    image->setWidth(ZorConst::STAGE_WIDTH);
    image->setHeight(ZorConst::STAGE_HEIGHT);
    image->setTouchable(false);
    return image;
}

}  // namespace

ZorRoot::ZorRoot(Config config) : config_(std::move(config)) {
    listenForScreenEvents();
}

ZorRoot::~ZorRoot() {
    // The key listener sits on the engine's stage and holds a bare `this`, so it must not outlive
    // the root. The engine may already be gone, and an id of 0 means that none was added.
    if (Engine* engine = Engine::current(); engine && keyListener_ != 0) {
        engine->stage().removeEventListener(Event::KeyDown, keyListener_);
    }
}

AssetManager* ZorRoot::assets() {
    return services().assets.get();
}
ZorProfile* ZorRoot::prof() {
    return services().prof.get();
}
ZorConnPF* ZorRoot::conn() {
    return services().conn.get();
}
ZorAudioPlayer* ZorRoot::audioPlayer() {
    return services().audioPlayer.get();
}
ZorAlert* ZorRoot::alert() {
    return services().alert.get();
}
const ZorSettings& ZorRoot::settings() {
    return services().settings;
}

void ZorRoot::installServices(std::shared_ptr<AssetManager> assets,
                              std::shared_ptr<ZorProfile> prof, std::shared_ptr<ZorConnPF> conn,
                              std::shared_ptr<ZorAudioPlayer> audioPlayer,
                              std::shared_ptr<ZorAlert> alert, ZorSettings settings) {
    // Replaces the whole set at once, so a service passed as null becomes null even if there was
    // one before.
    services() = {std::move(assets),      std::move(prof),  std::move(conn),
                  std::move(audioPlayer), std::move(alert), std::move(settings)};
    if (services().prof) {
        wireProfile(*services().prof);
    }
}

void ZorRoot::wireProfile(ZorProfile& profile) {
    profile.setAchievementReport(announceAchievement);
}

void ZorRoot::resetServices() {
    // The screen factory goes too, so createScreen() falls back to the screen table.
    services() = {};
    screenFactory() = {};
}

void ZorRoot::setScreenFactory(ScreenFactory factory) {
    screenFactory() = std::move(factory);
}

void ZorRoot::start(std::shared_ptr<AssetManager> assets) {
    Services& global = services();
    global.assets = assets;
    global.settings = config_.settings;

    if (Engine* engine = Engine::current()) {
        keyListener_ = engine->stage().addEventListener(Event::KeyDown, [this](Event& event) {
            if (const auto* key = event.dataAs<std::string>()) {
                handleKey(*key);
            }
        });
    }

    // Children added later lie on top: the picture, then the logo, then the progress bar.
    loadingImg_ = addChild(fullStagePicture(config_.loadingPicture));
    hue_ = std::make_unique<HueAnimation>(loadingImg_, -10);
    logoImg_ = addChild(fullStagePicture(config_.logoPicture));

    const Engine* engine = Engine::current();
    progressBar_ =
        addChild(std::make_shared<ProgressBar>(200, 20, engine ? engine->contentScaleFactor() : 1));
    progressBar_->setPosition(400, 1100);

    global.prof = std::make_shared<ZorProfile>(config_.dataDir);
    // This can only switch the wish on. Without the option, the value the profile has just read
    // from its store stands.
    if (config_.settings.reduceMotion) {
        global.prof->setReduceMotion(true);
    }
    // Wired after construction, when the record has already been loaded, and before any play can
    // unlock an achievement.
    wireProfile(*global.prof);
    global.conn = std::make_shared<ZorConnPF>(config_.network);
    global.audioPlayer =
        std::make_shared<ZorAudioPlayer>(config_.audio, config_.playlist, config_.appDirectory);

    // Loading may outlast the root, so the callback checks a weak reference before it uses `this`.
    // For this the root must already be owned by a shared_ptr when start() is called.
    std::weak_ptr<DisplayObject> self = sharedFromThis();
    assets->loadQueue([this, self](double ratio) {
        if (self.lock()) {
            onLoadingProgress(ratio);
        }
    });
}

void ZorRoot::onLoadingProgress(double ratio) {
    if (progressBar_) {
        progressBar_->setRatio(static_cast<float>(ratio));
    }
    // Only exactly 1.0 counts as finished; any other value just moves the bar.
    if (ratio != 1.0) {
        return;
    }
    auto alert = std::make_shared<ZorAlert>();
    services().alert = alert;
    addChild(alert);
    if (progressBar_) {
        progressBar_->removeFromParent(true);
        progressBar_.reset();
    }
    std::weak_ptr<DisplayObject> self = sharedFromThis();
    // The wait before the first screen is the time packSome() has to work in, since it stops as
    // soon as a screen is active.
    if (Engine* engine = Engine::current()) {
        engine->juggler().delayCall(
            [this, self] {
                if (self.lock()) {
                    setViewActive(kFirstScreen);
                }
            },
            0.2);
    }
    startPacking();
}

void ZorRoot::startPacking() {
    AssetManager* loaded = assets();
    if (loaded == nullptr || Engine::current() == nullptr) {
        return;
    }
    for (const std::string& name : firstScreenPictures(prof())) {
        // A name without a loaded texture is skipped, so the list may name pictures that are
        // absent.
        if (loaded->hasTexture(name)) {
            toPack_.push_back(loaded->getTexture(name));
        }
    }
    packListener_ = addEventListener(Event::EnterFrame, [this](Event&) { packSome(); });
}

void ZorRoot::packSome() {
    Engine* engine = Engine::current();
    const double started = clockMs();
    while (engine != nullptr && !viewActive_ && !toPack_.empty()) {
        engine->prepareTexture(*toPack_.front());
        toPack_.pop_front();
        // The time is checked after each picture, so every frame packs at least one and the queue
        // always advances. With three pictures of 3 ms each, the first frame stops after two, at 6
        // ms, and the next takes the third. Under a manual clock no time passes, and all are
        // packed in one frame.
        if (clockMs() - started >= kPackingBudgetMs) {
            break;
        }
    }
    // Once the screen is there, what is left is packed as it is drawn, as always.
    if (engine == nullptr || viewActive_ || toPack_.empty()) {
        // Clearing the queue releases its hold on the textures, and the listener goes because
        // nothing refills the queue.
        toPack_.clear();
        removeEventListener(Event::EnterFrame, packListener_);
        packListener_ = 0;
    }
}

std::shared_ptr<DisplayObject> ZorRoot::createScreen(ScreenKind kind) {
    // An installed factory answers for every kind; its result is used even when null, without
    // falling back to the table.
    return screenFactory() ? screenFactory()(kind) : defaultScreen(kind);
}

std::shared_ptr<DisplayObject> ZorRoot::defaultScreen(ScreenKind kind) {
    const ScreenRow* row = findScreenRow(kind);
    return row ? row->make() : nullptr;
}

void ZorRoot::setViewActive(ScreenKind kind) {
    if (viewActive_) {
        // Moving the pointer out leaves `viewActive_` null, so the old screen is already off the
        // stage while the new one is being made.
        retire(std::move(viewActive_));
    }
    // When loading has just ended, the children are the picture, the logo and the alert, so the
    // screen goes in at index 2 and pushes the alert to 3.
    viewActive_ = createScreen(kind);
    // Directly beneath the topmost child: after loading that is the alert overlay.
    addChildAt(viewActive_, std::max(0, numChildren() - 1));
    // Told only after it has been added, so onShown() runs with the screen in its place. Objects
    // that are not a Screen are shown without the call.
    if (auto* screen = dynamic_cast<Screen*>(viewActive_.get())) {
        screen->onShown();
    }
}

void ZorRoot::showHideViewFast(ScreenKind kind) {
    // Works as a toggle whatever `kind` is: asking for another overlay while one is open only
    // closes the open one, and a second request is needed to show the new one.
    if (viewFast_) {
        retire(std::move(viewFast_));
        viewFast_.reset();
        return;
    }
    viewFast_ = createScreen(kind);
    // Added on top of everything, the alert included, which is why handleKey() goes by the order
    // of the children instead of a fixed ranking.
    addChild(viewFast_);
    if (auto* screen = dynamic_cast<Screen*>(viewFast_.get())) {
        screen->onShown();
    }
}

bool ZorRoot::handleKey(const std::string& key) {
    // The topmost layer that shows takes the key; whatever lies below it is covered.
    ZorAlert* shownAlert = alert();
    // A hidden alert stays among the children, so it has to be ruled out here or it would block
    // every key.
    if (shownAlert && !shownAlert->isShown()) {
        shownAlert = nullptr;
    }
    for (int i = numChildren() - 1; i >= 0; --i) {
        const DisplayObject* layer = getChildAt(i).get();
        if (shownAlert && layer == shownAlert) {
            if (key == "Escape" || key == "Return" || key == "Keypad Enter") {
                shownAlert->pressButton();
                return true;
            }
            // Returning ends the search: with an alert up, a "1" is left unhandled and does not
            // reach the screen beneath.
            return false;
        }
        if (viewFast_ && layer == viewFast_.get()) {
            auto* screen = dynamic_cast<Screen*>(viewFast_.get());
            // The overlay sees the key first, so it can use Escape or Return for itself; only when
            // it declines do they close it.
            if (screen && screen->onKey(key)) {
                return true;
            }
            if (key == "Escape" || key == "Return" || key == "Keypad Enter") {
                retire(std::move(viewFast_));
                viewFast_.reset();
                return true;
            }
            return false;
        }
        if (viewActive_ && layer == viewActive_.get()) {
            auto* screen = dynamic_cast<Screen*>(viewActive_.get());
            return screen && screen->onKey(key);
        }
    }
    return false;
}

void ZorRoot::listenForScreenEvents() {
    for (const ScreenRow& row : screenTable()) {
        for (const std::string_view event : row.events) {
            // Copied so that the listeners, which run long after this loop, hold the value and not
            // a reference to the row.
            const ScreenKind kind = row.kind;
            if (row.layer == ScreenLayer::Overlay) {
                addEventListener(std::string(event),
                                 [this, kind](Event&) { showHideViewFast(kind); });
            } else {
                addEventListener(std::string(event), [this, kind](Event&) { setViewActive(kind); });
            }
        }
    }
}

void ZorRoot::retire(std::shared_ptr<DisplayObject> screen) {
    screen->removeFromParent(true);
    // A screen usually asks for the switch from one of its own listeners, which is still running:
    // the object is kept alive until the next frame.
    if (Engine* engine = Engine::current()) {
        // The empty callback exists for its capture, which holds the last reference until the
        // juggler runs it. Without an engine there is no next frame, and this reference ends with
        // the function.
        engine->juggler().delayCall([keep = std::move(screen)] {}, 0);
    }
}

}  // namespace zor
