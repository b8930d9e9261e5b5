#pragma once

// The online match against a real devserver: the server on an event loop of its own (real
// loopback sockets on ephemeral ports), the game on the test driver with its player signed in,
// and opponents of two kinds:
//  - Opponent: a bare client of the library that the test scripts message by message;
//  - SecondSide: another game side, with its own profile, online services manager, alert, play
//    screen and client.
// The root's services are process-wide, so a second side installs its own while its network
// events run and puts the game's back afterwards; its network runs on a loop of its own for that
// reason. Its play screen's timers run on the game's loop (the loop screens find), so a test that
// lets the countdown run out does it on the game's side.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../game/support/GameDriver.h"
#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/Message.h"
#include "bridge/Multiplayer.h"
#include "game/Fixo.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "server/DevServer.h"
#include "server/faults/FaultHooks.h"
#include "tests/support/LiveBackend.h"
#include "tests/support/LoopWait.h"
#include "tests/support/ScriptedPlayer.h"

namespace zor::matchtest {

using gametest::GameDriver;
using gametest::ScriptedRandom;

// The random number that makes a screen choose computer opponent `index` (0 to 3).
inline double npcDraw(int index) {
    return index / 4.0 + 0.1;
}

using testsupport::Waiter;

// A scripted opponent: joins rooms, records what reaches it and sends what the test says.
using Opponent = testsupport::ScriptedPlayer;

// What the root serves while a side runs.
struct Services {
    std::shared_ptr<platform::display::AssetManager> assets;
    std::shared_ptr<ZorProfile> prof;
    std::shared_ptr<ZorConnPF> conn;
    std::shared_ptr<ZorAudioPlayer> audioPlayer;
    std::shared_ptr<ZorAlert> alert;

    void install() const {
        ZorRoot::installServices(assets, prof, conn, audioPlayer, alert, ZorRoot::settings());
    }
};

// Another game side: its own profile in a fresh folder, its own online services manager signed
// in with its own client, its own alert and play screen. `run` does something as this side.
class SecondSide {
  public:
    SecondSide(Services game, std::shared_ptr<velloro::Client> client,
               const std::filesystem::path& dataDir)
        : game_(std::move(game)), dataDir_(dataDir) {
        std::filesystem::remove_all(dataDir_);
        std::filesystem::create_directories(dataDir_);
        mine_ = game_;
        mine_.prof = std::make_shared<ZorProfile>(dataDir_);
        mine_.conn = std::make_shared<ZorConnPF>();
        mine_.conn->setSignedIn(std::move(client));
        mine_.alert = std::make_shared<ZorAlert>();
    }
    ~SecondSide() {
        run([this] {
            if (play_) {
                play_->dispose();
            }
            play_.reset();
        });
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }

    // Runs `work` with this side's services installed, then gives the game its own back.
    void run(const std::function<void()>& work) {
        mine_.install();
        work();
        game_.install();
    }
    // Opens this side's play screen, the computer's choices scripted by `random`.
    ViewPlay& open(ScriptedRandom random) {
        run([&] { play_ = std::make_shared<ViewPlay>(random); });
        return *play_;
    }

    ViewPlay& play() { return *play_; }
    ZorProfile& profile() { return *mine_.prof; }
    ZorAlert& alert() { return *mine_.alert; }

  private:
    Services game_;
    Services mine_;
    std::filesystem::path dataDir_;
    std::shared_ptr<ViewPlay> play_;
};

class MatchFixture : public ::testing::Test {
  protected:
    MatchFixture() {
        serverClock_->set(1'700'000'000'000.0);
        devserver::DevServerConfig config = testsupport::liveServerConfig();
        config.clock = serverClock_;
        config.injectFaults = true;
        server.start(config, serverLoop_.io());
        gameSession =
            std::make_unique<testsupport::BackendClient>(game.loop(), server.apiBaseUrl());
        secondSession =
            std::make_unique<testsupport::BackendClient>(secondLoop_, server.apiBaseUrl());
        game.useScreen(ScreenKind::Play, [this] { return std::make_shared<ViewPlay>(random); });
        // The driver's services live only in the root, which a second side replaces for a
        // while: the game's side gets ones that the fixture keeps (the others are its own).
        auto unowned = [](auto* service) {
            using T = std::remove_pointer_t<decltype(service)>;
            return std::shared_ptr<T>(std::shared_ptr<void>(), service);
        };
        gameServices_ = {unowned(&GameDriver::assets()), unowned(&game.profile()),
                         std::make_shared<ZorConnPF>(),
                         std::make_shared<ZorAudioPlayer>(
                             unowned(static_cast<platform::runtime::Audio*>(&GameDriver::audio())),
                             std::vector<std::string>{"a/mp/t1.mp3", "a/mp/t2.mp3"}, ASSET_ROOT),
                         unowned(&game.alert())};
        gameServices_.install();
        game.profile().data().name = "Ana";
        game.profile().data().foto = "http://127.0.0.1:9/ana.png";
    }
    ~MatchFixture() override {
        second.reset();
        secondSession.reset();
        gameSession.reset();
        server.stop();
    }

    // Runs the server's, the game's and the second side's loops until `done` holds; the second
    // side's turn runs with its services installed.
    ::testing::AssertionResult waitFor(const std::function<bool()>& done,
                                       std::string_view what = "the awaited outcome") {
        const testsupport::LoopTurn::Around asSecondSide =
            [this](const std::function<void()>& run) {
                if (second) {
                    second->run(run);
                } else {
                    run();
                }
            };
        return testsupport::waitFor(
            {{&serverLoop_, {}}, {&game.loop(), {}}, {&secondLoop_, asSecondSide}}, done, what);
    }
    // Some iterations more, to see that nothing else comes.
    void settle(int iterations = 300) {
        for (int i = 0; i < iterations; ++i) {
            pumpOnce();
        }
    }
    void pumpOnce() {
        serverLoop_.runOnce();
        game.loop().runOnce();
        if (second) {
            second->run([this] { secondLoop_.runOnce(); });
        } else {
            secondLoop_.runOnce();
        }
    }
    Waiter waiter() {
        return [this](const std::function<bool()>& done) { return waitFor(done, "the sign-in"); };
    }

    // Signs the game's player in and opens the play screen against computer opponent `npc`.
    ViewPlay& openSignedIn(int npc = 0) {
        if (!ZorRoot::conn()->cliente()) {
            ZorRoot::conn()->setSignedIn(gameSession->signIn("ana", waiter()));
        }
        random.then(npcDraw(npc));
        ViewPlay* play = game.open<ViewPlay>(ScreenKind::Play);
        EXPECT_NE(play, nullptr);
        game.audio().clearEffects();
        return *play;
    }
    // A scripted opponent, signed in on the game's loop.
    std::unique_ptr<Opponent> opponent(const std::string& username) {
        auto made = std::make_unique<Opponent>();
        made->client = gameSession->signIn(username, waiter());
        return made;
    }
    // The second game side, signed in as `username` on its own loop.
    SecondSide& makeSecondSide(const std::string& username) {
        auto client = secondSession->signIn(username, waiter());
        second = std::make_unique<SecondSide>(gameServices_, std::move(client),
                                              game.dataDir().string() + "-" + username);
        return *second;
    }

    // The game's play screen presses the online button and waits in the service room; the
    // opponent then joins it too, and both are paired.
    void meet(ViewPlay& play, Opponent& rival) {
        ASSERT_TRUE(game.tap("btPvp"));
        ASSERT_TRUE(waitFor([&] { return waitingInServiceRoom(play); }));
        rival.createJoin(ViewPlay::SERVICE_ROOM_ID, ViewPlay::SERVICE_ROOM_TYPE);
        ASSERT_TRUE(waitFor([&] { return rival.find("gameFound") != nullptr; }));
        rival.received.clear();
    }
    // ... and both enter the match room the room logic named.
    void startMatch(ViewPlay& play, Opponent& rival) {
        meet(play, rival);
        ASSERT_TRUE(waitFor([&] { return play.roomType() == ViewPlay::MATCH_ROOM_TYPE; }));
        rival.createJoin(play.roomId(), ViewPlay::MATCH_ROOM_TYPE);
        ASSERT_TRUE(waitFor([&] { return play.gameMode() == Fixo::ONLINE && rival.joins == 2; }));
        ASSERT_TRUE(waitFor([&] { return rival.received.size() == 3; }));
    }

    // Whether the play screen holds an open connection to the service room.
    static bool waitingInServiceRoom(const ViewPlay& play) {
        return play.connection() && play.connection()->connected() &&
               play.connection()->roomId() == ViewPlay::SERVICE_ROOM_ID;
    }

    std::shared_ptr<platform::runtime::ManualClock> serverClock_ =
        std::make_shared<platform::runtime::ManualClock>();
    // Made before the game's loop, so that the game's is the loop that screens find.
    platform::runtime::EventLoop serverLoop_{std::make_shared<platform::runtime::ManualClock>()};
    platform::runtime::EventLoop secondLoop_{std::make_shared<platform::runtime::ManualClock>()};
    devserver::DevServer server;
    GameDriver game;
    ScriptedRandom random{0};
    // The backend's clients on the game's loop and on the second side's.
    std::unique_ptr<testsupport::BackendClient> gameSession;
    std::unique_ptr<testsupport::BackendClient> secondSession;
    Services gameServices_;
    std::unique_ptr<SecondSide> second;
};

}  // namespace zor::matchtest
