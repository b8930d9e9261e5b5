/*
 * Steps a Juggler by hand through chosen times and checks the properties, counters and membership
 * that result. Time enters only as the seconds passed to advanceTime, so the expected values
 * follow from arithmetic and no test waits on a clock. A tween made by the juggler is already in
 * it, while one built directly has to be added first. The last test takes the same path through a
 * whole engine, which passes time on to its juggler only while started.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "HeadlessScene.h"
#include "platform/display/Juggler.h"
#include "platform/display/Quad.h"

namespace platform::display {
namespace {

// The time counts from the start of the tween, not from the sample before, so the samples of a
// case must stand in ascending order.
struct Sample {
    double time;
    float value;
};

struct TransitionCase {
    const char* name;
    Transition transition;
    std::vector<Sample> samples;  // x of a tween from 0 to 100 over 1 s
};

class TweenTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(TweenTransitions, MoveThePropertyAlongTheCurve) {
    const TransitionCase& c = GetParam();
    Juggler juggler;
    auto quad = std::make_shared<Quad>(10, 10);
    juggler.tween(quad, 1.0, c.transition)->animate(Tween::Property::X, 100);
    double now = 0;
    for (const Sample& s : c.samples) {
        // The juggler wants the time passed since the last call, so samples at 0.25, 0.5 and 1.0
        // become steps of 0.25, 0.25 and 0.5.
        juggler.advanceTime(s.time - now);
        now = s.time;
        EXPECT_NEAR(quad->x(), s.value, 1e-3f) << c.name << " at " << s.time;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, TweenTransitions,
    ::testing::Values(
        TransitionCase{"linear", Transition::Linear, {{0.25, 25}, {0.5, 50}, {1.0, 100}}},
        // Quadratic in, then out: 2t² below the middle, 1 - 2(1-t)² above.
        TransitionCase{"easeInOut",
                       Transition::EaseInOut,
                       {{0.25, 12.5f}, {0.5, 50}, {0.75, 87.5f}, {1.0, 100}}},
        TransitionCase{
            "easeInQuint", Transition::EaseInQuint, {{0.5, 3.125f}, {0.8, 32.768f}, {1.0, 100}}},
        TransitionCase{"easeIn", Transition::EaseIn, {{0.5, 25}}},
        TransitionCase{"easeOut", Transition::EaseOut, {{0.5, 75}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tween, RepeatsAGivenNumberOfTimesThenCompletesOnce) {
    Juggler juggler;
    auto quad = std::make_shared<Quad>(10, 10);
    auto tween = juggler.tween(quad, 1.0);
    tween->animate(Tween::Property::Alpha, 0);
    tween->setRepeatCount(2);
    int starts = 0, repeats = 0, completes = 0;
    tween->setOnStart([&] { ++starts; });
    tween->setOnRepeat([&] { ++repeats; });
    tween->setOnComplete([&] { ++completes; });

    juggler.advanceTime(1.25);  // a quarter into the second run, which starts over
    EXPECT_NEAR(quad->alpha(), 0.75f, 1e-4f);
    EXPECT_EQ(repeats, 1);
    // Only 0.75 s of the second run is left, so this step overshoots: alpha must stop at its end
    // value, and the tween must complete once and leave the juggler.
    juggler.advanceTime(1.0);
    EXPECT_FLOAT_EQ(quad->alpha(), 0);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(juggler.contains(tween.get()));
}

TEST(Tween, ReverseRunsEverySecondRunBackwards) {
    Juggler juggler;
    auto quad = std::make_shared<Quad>(10, 10);
    auto tween = juggler.tween(quad, 1.0);
    tween->animate(Tween::Property::X, 100);
    tween->setRepeatCount(2);
    tween->setReverse(true);
    juggler.advanceTime(1.25);
    EXPECT_NEAR(quad->x(), 75, 1e-3f);
    // At 1.25 s the second run has come back a quarter of the way, from 100 to 75; at 2.0 s it
    // ends where the first run began.
    juggler.advanceTime(0.75);
    EXPECT_NEAR(quad->x(), 0, 1e-3f);
}

TEST(Tween, EndlessRotationKeepsTurningAndStaysInTheJuggler) {
    constexpr float pi = std::numbers::pi_v<float>;
    Juggler juggler;
    auto holder = std::make_shared<Quad>(10, 10);
    auto tween = juggler.tween(holder, 2.0);
    tween->animate(Tween::Property::Rotation, -2 * pi);
    // A count of 0 means repeating without end. After 60.5 s at 2 s a turn, 30.25 turns have run,
    // and only the quarter shows in the angle: -2π / 4 = -π/2.
    tween->setRepeatCount(0);
    juggler.advanceTime(60.5);  // 30 turns and a quarter
    EXPECT_NEAR(holder->rotation(), -pi / 2, 1e-3f);
    EXPECT_TRUE(juggler.contains(tween.get()));
}

TEST(Tween, DelayHoldsTheStartAndStartValuesAreReadWhenItStarts) {
    Juggler juggler;
    auto quad = std::make_shared<Quad>(10, 10);
    auto tween = juggler.tween(quad, 1.0);
    tween->animate(Tween::Property::X, 100);
    tween->setDelay(0.5);
    juggler.advanceTime(0.4);
    quad->setX(50);  // moved before the tween starts: the tween starts from here
    // One second has passed in all, 0.5 of it delay, so the tween is halfway from 50 to 100. Had
    // it read its start value when it was made, x would be 50 here.
    juggler.advanceTime(0.6);
    EXPECT_NEAR(quad->x(), 75, 1e-3f);
}

TEST(Tween, FunctionTweensDriveAnyValue) {
    Juggler juggler;
    float blur = -1;
    auto tween = std::make_shared<Tween>(0.5);
    tween->animate([&](float v) { blur = v; }, 100, 0);
    juggler.add(tween);
    juggler.advanceTime(0.25);
    EXPECT_NEAR(blur, 50, 1e-3f);
}

TEST(Tween, ATweenOfADisposedOrDeadObjectIsHarmlessAndDropped) {
    Juggler juggler;
    auto disposed = std::make_shared<Quad>(10, 10);
    auto dead = std::make_shared<Quad>(10, 10);
    bool completed = false;
    juggler.tween(disposed, 1.0)->animate(Tween::Property::X, 100);
    juggler.tween(dead, 1.0)->setOnComplete([&] { completed = true; });
    juggler.advanceTime(0.5);

    // The targets go in two ways: one is disposed but still referenced here, the other loses this
    // test's only reference. The first must stay at the 50 it had reached, and the second must not
    // report completion.
    disposed->dispose();
    dead.reset();
    juggler.advanceTime(1.0);
    EXPECT_NEAR(disposed->x(), 50, 1e-3f);
    EXPECT_FALSE(completed);
    EXPECT_EQ(juggler.size(), 0);
}

TEST(Juggler, RemoveTweensOfOneTargetAndPurge) {
    Juggler juggler;
    auto a = std::make_shared<Quad>(10, 10);
    auto b = std::make_shared<Quad>(10, 10);
    juggler.tween(a, 1.0)->animate(Tween::Property::X, 100);
    juggler.tween(a, 1.0)->animate(Tween::Property::Y, 100);
    juggler.tween(b, 1.0)->animate(Tween::Property::X, 100);
    juggler.removeTweens(a.get());
    EXPECT_FALSE(juggler.containsTweens(a.get()));
    juggler.advanceTime(0.5);
    EXPECT_FLOAT_EQ(a->x(), 0);
    EXPECT_NEAR(b->x(), 50, 1e-3f);
    // Half a second later b would have reached 100; staying at 50 shows that purge dropped its
    // tween without finishing it.
    juggler.purge();
    juggler.advanceTime(0.5);
    EXPECT_NEAR(b->x(), 50, 1e-3f);
}

TEST(Juggler, ObjectsAddedOrRemovedDuringAnAdvanceAreHandledSafely) {
    Juggler juggler;
    std::vector<std::string> calls;
    // Declared ahead of the first call because that call's function captures it by reference; it
    // is filled in before time advances.
    std::shared_ptr<DelayedCall> victim;
    juggler.delayCall(
        [&] {
            calls.push_back("first");
            juggler.remove(victim.get());
            juggler.delayCall([&] { calls.push_back("added"); }, 0);
        },
        0.1);
    // Both calls fall due in the same advance, and the one added first runs first, so it can still
    // cancel this one. The call it adds has no delay but waits for the next advance.
    victim = juggler.delayCall([&] { calls.push_back("victim"); }, 0.1);
    juggler.advanceTime(0.1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    juggler.advanceTime(0.01);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(DelayedCall, FiresOnceOrRepeatsForEachIntervalThatPassed) {
    Juggler juggler;
    int once = 0, thrice = 0, endless = 0;
    juggler.delayCall([&] { ++once; }, 0.2);
    juggler.repeatCall([&] { ++thrice; }, 0.1, 3);
    juggler.repeatCall([&] { ++endless; }, 0.1);
    juggler.advanceTime(0.15);
    EXPECT_EQ(once, 0);
    juggler.advanceTime(0.1);  // 0.25: the single call and two intervals
    EXPECT_EQ(once, 1);
    EXPECT_EQ(thrice, 2);
    juggler.advanceTime(1.0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(thrice, 3);
    // 1.25 s have passed in all, which holds twelve whole intervals of 0.1 s; the call limited to
    // three stopped there.
    EXPECT_EQ(endless, 12);
}

TEST(Engine, TweensAndDelayedCallsAdvanceOnlyWhileStarted) {
    testing::HeadlessScene scene;
    auto quad = scene.stage().addChild(std::make_shared<Quad>(10, 10));
    scene.engine->juggler().tween(quad, 1.0)->animate(Tween::Property::X, 100);
    int fired = 0;
    scene.engine->juggler().delayCall([&] { ++fired; }, 0.2);

    scene.engine->stop();
    // Time that passes while stopped is dropped, not saved up: after the start, 0.5 s moves x to
    // 50 and no further.
    scene.engine->advanceTime(5.0);
    EXPECT_FLOAT_EQ(quad->x(), 0);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(scene.engine->isStarted());

    scene.engine->start();
    scene.engine->advanceTime(0.5);
    EXPECT_NEAR(quad->x(), 50, 1e-3f);
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace platform::display
