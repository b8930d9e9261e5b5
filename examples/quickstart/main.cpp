// The first program on libvelloro: sign in (registering on first use), save a property of the
// player's own object, read the top of a score index, join a room, send a message that a second
// seat of the same player receives, and leave.
//
//   velloro-quickstart [--api URL] [--game ID] USER PASSWORD

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <velloro/velloro.h>

using namespace velloro;

namespace {

int quickstart(const std::string& api, const std::string& game, const std::string& user,
               const std::string& password) {
    // The runtime owns the event loop and the HTTP transport; every callback runs on this
    // thread, inside runtime.runUntil().
    Runtime runtime(api);
    std::string failure;
    const auto failed = [&](const VelloroError& error) { failure = error.message(); };
    const auto wait = [&](const std::function<bool()>& done) {
        runtime.runUntil([&] { return done() || !failure.empty(); }, std::chrono::seconds(20));
        if (!done()) {
            std::cerr << "failed: " << (failure.empty() ? "no answer in time" : failure) << "\n";
        }
        return done();
    };

    // Sign in; a user that does not exist yet is registered.
    std::shared_ptr<Client> client;
    bool refused = false;
    const auto signedIn = [&](std::shared_ptr<Client> session) { client = std::move(session); };
    Velloro::quickConnect().simpleConnect(headlessStage(), game, user, password, TextList{},
                                          signedIn, [&](const VelloroError&) { refused = true; });
    if (!wait([&] { return client || refused; })) {
        return 1;
    }
    if (!client) {
        Velloro::quickConnect().simpleRegister(headlessStage(), game, user, password, "", Arg{},
                                               Arg{}, ValueMap{}, Arg{}, TextList{}, signedIn,
                                               failed);
        if (!wait([&] { return client != nullptr; })) {
            return 1;
        }
    }
    std::cout << "signed in as " << client->connectUserId() << "\n";

    // Load the player's own object, change it and save it.
    std::shared_ptr<DatabaseObject> me;
    client->bigDB().loadMyPlayerObject([&](auto object) { me = std::move(object); }, failed);
    if (!wait([&] { return me != nullptr; })) {
        return 1;
    }
    me->set("score", 42);
    bool saved = false;
    me->save(
        false, false, [&] { saved = true; }, failed);
    if (!wait([&] { return saved; })) {
        return 1;
    }
    std::cout << "saved " << me->table() << "/" << me->key() << "\n";

    // Read the ten best scores.
    std::vector<std::shared_ptr<DatabaseObject>> best;
    bool ranged = false;
    client->bigDB().loadRange(
        "PlayerObjects", "ByScore", {}, Value(), Value(), 10,
        [&](auto objects) {
            best = std::move(objects);
            ranged = true;
        },
        failed);
    if (!wait([&] { return ranged; })) {
        return 1;
    }
    std::cout << "range: " << best.size() << " objects\n";

    // Join a room twice, say hello from one seat, hear it on the other, and leave.
    std::vector<std::shared_ptr<Connection>> seats;
    const auto joined = [&](std::shared_ptr<Connection> seat) { seats.push_back(seat); };
    const std::string room = "quickstart-" + user;
    client->multiplayer().createJoinRoom(room, "Chat", false, {}, {}, joined, failed);
    if (!wait([&] { return seats.size() == 1; })) {
        return 1;
    }
    client->multiplayer().joinRoom(room, {}, joined, failed);
    if (!wait([&] { return seats.size() == 2; })) {
        return 1;
    }
    std::cout << "joined room " << seats[0]->roomId() << "\n";
    std::string heard;
    seats[1]->addMessageHandler("hello", [&](const Message& hello) { heard = hello.getString(0); });
    seats[0]->sendMessage(Message("hello", std::string("from the quickstart")));
    if (!wait([&] { return !heard.empty(); })) {
        return 1;
    }
    std::cout << "received hello " << heard << "\n";
    for (const auto& seat : seats) {
        seat->disconnect();
    }
    return 0;
}

int usage(std::ostream& out, int status) {
    out << "usage: velloro-quickstart [--api URL] [--game ID] USER PASSWORD\n";
    return status;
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
        } else if (arg == "--help" || arg == "-h") {
            return usage(std::cout, 0);
        } else if (arg.rfind("--", 0) == 0) {
            return usage(std::cerr, 2);
        } else {
            words.push_back(arg);
        }
    }
    if (words.size() != 2) {
        return usage(std::cerr, 2);
    }
    return quickstart(api, game, words[0], words[1]);
}
