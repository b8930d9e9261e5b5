// A small program on the installed libvelloro: signs in (registering the user on first use),
// saves a property of the player's own object, reads a range of the score index and joins a
// room, printing what each step got. Everything runs on one event loop, as in a game.
//
//   velloro-quickstart [--api URL] [--game ID] USER PASSWORD

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/Connection.h"
#include "bridge/DatabaseObject.h"
#include "bridge/Message.h"
#include "bridge/Multiplayer.h"
#include "bridge/StageView.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "utils/velloro/Velloro.h"

namespace {

// Runs the loop until a callback sets `done`, waiting for sockets between iterations.
void runUntil(platform::runtime::EventLoop& loop, const bool& done) {
    while (!done) {
        loop.runOnce();
        if (!done) {
            loop.io().run_one_for(std::chrono::milliseconds(50));
        }
    }
}

// One step of the program: its callbacks set `done`, and `failed` on an error.
struct Step {
    bool done = false;
    bool failed = false;
    velloro::ErrorCallback onError() {
        return [this](const velloro::VelloroError& error) {
            std::cerr << "error " << error.code() << " " << error.typeName() << ": "
                      << error.message() << "\n";
            failed = true;
            done = true;
        };
    }
};

int usage() {
    std::cerr << "usage: velloro-quickstart [--api URL] [--game ID] USER PASSWORD\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string api = "http://127.0.0.1:8180/api";
    std::string game = "zor-local";
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--api" || arg == "--game") && i + 1 < argc) {
            (arg == "--api" ? api : game) = argv[++i];
        } else if (arg == "--help") {
            std::cout << "usage: velloro-quickstart [--api URL] [--game ID] USER PASSWORD\n";
            return 0;
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            words.push_back(arg);
        }
    }
    if (words.size() != 2) {
        return usage();
    }
    const std::string& user = words[0];
    const std::string& password = words[1];

    platform::runtime::EventLoop loop;
    auto http = std::make_shared<platform::runtime::HttpClient>(loop.io());
    velloro::ClientSettings settings;
    settings.apiBaseUrl = api;
    settings.clientAPI = "velloro-quickstart";
    settings.transport = std::make_shared<velloro::RuntimeHttpTransport>(http);
    settings.eventLoop = &loop;
    velloro::Velloro::configure(settings);
    // A program without a display signs in on a stage that shows no badge.
    const velloro::StageHandle stage = velloro::headlessStage();

    // Sign in; a user that does not exist yet is registered.
    std::shared_ptr<velloro::Client> client;
    for (const bool registering : {false, true}) {
        Step signIn;
        const velloro::ClientCallback onClient = [&](std::shared_ptr<velloro::Client> signedIn) {
            client = std::move(signedIn);
            signIn.done = true;
        };
        const velloro::ErrorCallback quiet = [&](const velloro::VelloroError&) {
            signIn.failed = true;
            signIn.done = true;
        };
        if (registering) {
            velloro::Velloro::quickConnect().simpleRegister(
                stage, game, user, password, "", velloro::Arg{}, velloro::Arg{},
                velloro::ValueMap{}, velloro::Arg{}, velloro::TextList{}, onClient,
                signIn.onError());
        } else {
            velloro::Velloro::quickConnect().simpleConnect(stage, game, user, password,
                                                           velloro::TextList{}, onClient, quiet);
        }
        runUntil(loop, signIn.done);
        if (client) {
            break;
        }
    }
    if (!client) {
        return 1;
    }
    std::cout << "signed in as " << client->connectUserId() << "\n";

    // Save a property of the player's own object.
    Step load;
    std::shared_ptr<velloro::DatabaseObject> mine;
    client->bigDB().loadMyPlayerObject(
        [&](std::shared_ptr<velloro::DatabaseObject> object) {
            mine = std::move(object);
            load.done = true;
        },
        load.onError());
    runUntil(loop, load.done);
    if (load.failed || !mine) {
        return 1;
    }
    mine->set("score", 42);
    Step save;
    mine->save(
        false, false, [&] { save.done = true; }, save.onError());
    runUntil(loop, save.done);
    if (save.failed) {
        return 1;
    }
    std::cout << "saved " << mine->table() << "/" << mine->key() << "\n";

    // Read the top of the score index.
    Step range;
    client->bigDB().loadRange(
        "PlayerObjects", "ByScore", {}, velloro::Value(), velloro::Value(), 10,
        [&](std::vector<std::shared_ptr<velloro::DatabaseObject>> objects) {
            std::cout << "range: " << objects.size() << " objects\n";
            for (const auto& object : objects) {
                if (object) {
                    std::cout << "  " << object->key() << "\n";
                }
            }
            range.done = true;
        },
        range.onError());
    runUntil(loop, range.done);
    if (range.failed) {
        return 1;
    }

    // Join a room of this player's own, say hello and leave.
    Step join;
    std::shared_ptr<velloro::Connection> connection;
    client->multiplayer().createJoinRoom(
        "quickstart-" + user, "Play", false, {}, {},
        [&](std::shared_ptr<velloro::Connection> joined) {
            connection = std::move(joined);
            join.done = true;
        },
        join.onError());
    runUntil(loop, join.done);
    if (join.failed || !connection) {
        return 1;
    }
    std::cout << "joined room " << connection->roomId() << "\n";
    connection->sendMessage(velloro::Message("hello", std::string("from the quickstart")));
    connection->disconnect();

    velloro::Velloro::configure(velloro::ClientSettings());
    http->shutdown();
    return 0;
}
