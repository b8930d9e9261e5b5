/*
 * Exercises event dispatch on the display tree: who hears an event, in what order, and what
 * happens when a listener changes the listeners or the tree while the dispatch runs. Most checks
 * record calls into a list and compare it with the expected sequence, so order counts as much as
 * presence. The first tests dispatch by hand on a three-level chain or a single sprite. The last
 * two let the tree and the engine send the events, for adding, removing and frame ticks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessScene.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

// root > middle > leaf, each recording "<name>:<type>" for the events it hears.
struct Chain {
    Chain() {
        root->setName("root");
        middle->setName("middle");
        leaf->setName("leaf");
        root->addChild(middle);
        middle->addChild(leaf);
    }
    // Events of this type have to be dispatched from the leaf afterwards, since every listener
    // added here expects the leaf as target, whichever object is hearing it.
    void listenAll(const std::string& type) {
        // The casts give the list one element type; Sprite* and Quad* would not deduce to a common
        // one.
        for (DisplayObject* o :
             {static_cast<DisplayObject*>(root.get()), static_cast<DisplayObject*>(middle.get()),
              static_cast<DisplayObject*>(leaf.get())}) {
            o->addEventListener(type, [this, o](Event& e) {
                heard.push_back(o->name() + ":" + e.type());
                EXPECT_EQ(e.currentTarget(), o);
                EXPECT_EQ(e.target(), leaf.get());
            });
        }
    }

    std::shared_ptr<Sprite> root = std::make_shared<Sprite>();
    std::shared_ptr<Sprite> middle = std::make_shared<Sprite>();
    std::shared_ptr<Quad> leaf = std::make_shared<Quad>(10, 10);
    std::vector<std::string> heard;
};

TEST(Events, BubblingClimbsTheParentsAndAPlainEventStaysPut) {
    Chain chain;
    chain.listenAll("ping");
    chain.leaf->dispatchEventWith("ping", true);
    EXPECT_EQ(chain.heard, (std::vector<std::string>{"leaf:ping", "middle:ping", "root:ping"}));

    chain.heard.clear();
    chain.leaf->dispatchEventWith("ping", false);
    EXPECT_EQ(chain.heard, (std::vector<std::string>{"leaf:ping"}));
}

TEST(Events, StopPropagationEndsTheClimbAfterTheCurrentObject) {
    Chain chain;
    chain.listenAll("ping");
    // This runs second on middle, after the recording listener, so middle is still recorded and
    // only root is cut off.
    chain.middle->addEventListener("ping", [](Event& e) { e.stopPropagation(); });
    chain.leaf->dispatchEventWith("ping", true);
    EXPECT_EQ(chain.heard, (std::vector<std::string>{"leaf:ping", "middle:ping"}));
}

TEST(Events, RemovedListenersAreNotCalledEvenWhenRemovedDuringTheDispatch) {
    Sprite sprite;
    std::vector<int> calls;
    // Declared ahead of its listener so that the first lambda can refer to it. The real id is
    // stored before the dispatch starts, and the lambda reads it by reference at that time.
    EventDispatcher::ListenerId second = 0;
    const auto first = sprite.addEventListener("ping", [&](Event&) {
        calls.push_back(1);
        sprite.removeEventListener("ping", second);  // a later listener of the same dispatch
    });
    second = sprite.addEventListener("ping", [&](Event&) { calls.push_back(2); });
    EventDispatcher::ListenerId self = 0;
    // The id is known only once addEventListener returns, so the lambda captures the variable and
    // reads it when it runs.
    self = sprite.addEventListener("ping", [&](Event&) {
        calls.push_back(3);
        sprite.removeEventListener("ping", self);  // itself, while running
        sprite.addEventListener("ping", [&](Event&) { calls.push_back(4); });
    });

    sprite.dispatchEventWith("ping");
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));  // the added one waits for the next dispatch

    calls.clear();
    sprite.removeEventListener("ping", first);
    sprite.dispatchEventWith("ping");
    // The first listener was just removed and the other two went during the earlier dispatch,
    // which leaves the one added then. It was added once, so 4 appears once.
    EXPECT_EQ(calls, (std::vector<int>{4}));

    sprite.removeEventListeners();
    EXPECT_FALSE(sprite.hasEventListener("ping"));
}

TEST(Events, AListenerMayDropTheObjectItListensOn) {
    auto parent = std::make_shared<Sprite>();
    auto child = std::make_shared<Quad>(1, 1);
    parent->addChild(child);
    bool parentHeard = false;
    child->addEventListener("bye", [&](Event&) {
        child->removeFromParent(true);
        child.reset();  // the last owner outside the tree lets go mid-dispatch
    });
    parent->addEventListener("bye", [&](Event&) { parentHeard = true; });
    // Watches the quad without owning it, so the check at the end can tell whether anything still
    // holds it.
    std::weak_ptr<Quad> watch = child;
    // `child` becomes null inside its own listener, so the dispatch cannot depend on the caller's
    // pointer to keep the object alive. Once it returns, no reference may remain.
    child->dispatchEventWith("bye", true);
    EXPECT_TRUE(parentHeard);  // the chain was fixed before the listeners ran
    EXPECT_TRUE(watch.expired());
}

TEST(Events, AddingAndRemovingReportTheStageToTheWholeSubtree) {
    HeadlessScene scene;
    Chain chain;
    std::vector<std::string> heard;
    for (const char* type :
         {Event::Added, Event::AddedToStage, Event::Removed, Event::RemovedFromStage}) {
        // Only the leaf listens, and it writes to the local list; chain.heard plays no part here.
        chain.leaf->addEventListener(type, [&heard](Event& e) { heard.push_back(e.type()); });
    }
    scene.stage().addChild(chain.root);
    EXPECT_EQ(heard, (std::vector<std::string>{"addedToStage"}));  // "added" went to root only

    heard.clear();
    // Middle is the object removed, so the leaf below it gets the stage event but no "removed".
    // The chain's own pointer keeps middle alive to be added again.
    chain.middle->removeFromParent();
    EXPECT_EQ(heard, (std::vector<std::string>{"removedFromStage"}));

    heard.clear();
    chain.root->addChild(chain.middle);
    chain.middle->removeChild(chain.leaf.get());
    // The leaf is below the added child: it hears only the stage news; its own removal it hears.
    EXPECT_EQ(heard, (std::vector<std::string>{"addedToStage", "removed", "removedFromStage"}));
}

TEST(Events, EnterFrameReachesListenersOnTheStageOnlyWhileTheEngineRuns) {
    HeadlessScene scene;
    auto onStage = scene.stage().addChild(std::make_shared<Sprite>());
    auto offStage = std::make_shared<Sprite>();
    std::vector<double> times;
    int offStageCalls = 0;
    onStage->addEventListener(Event::EnterFrame, [&](Event& e) {
        // The cast is unchecked and relies on EnterFrame events arriving as EnterFrameEvent.
        times.push_back(static_cast<EnterFrameEvent&>(e).passedTime());
    });
    offStage->addEventListener(Event::EnterFrame, [&](Event&) { ++offStageCalls; });

    scene.engine->advanceTime(0.016);
    scene.engine->stop();
    // Time passed while stopped is dropped, not saved up: the next tick reports 0.02 and not 0.52.
    scene.engine->advanceTime(0.5);
    scene.engine->start();
    scene.engine->advanceTime(0.02);

    EXPECT_EQ(times, (std::vector<double>{0.016, 0.02}));
    EXPECT_EQ(offStageCalls, 0);
}

}  // namespace
}  // namespace platform::display
