// The first program on libvelloro: sign in (registering on first use), save a property of the
// player's own object, read the top of a score index, join a room, send a message that a second
// seat of the same player receives, and leave.
//
//   velloro-quickstart [--api URL] [--game ID] USER PASSWORD

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <velloro/velloro.h>

using namespace velloro;

namespace {

void quickstart(const std::string& api, const std::string& game, const std::string& user,
                const std::string& password) {
    // The runtime owns the event loop and the HTTP transport; every callback runs on this
    // thread, inside runtime.runUntil().
    Runtime runtime(api);
    std::string failure;
    const auto failed = [&](const VelloroError& error) { failure = error.message(); };
    const auto wait = [&](const std::function<bool()>& done) {
        runtime.runUntil([&] { return done() || !failure.empty(); }, std::chrono::seconds(20));
        if (!done()) {
            throw std::runtime_error(failure.empty() ? "no answer in time" : failure);
        }
    };

    // Sign in; a user that does not exist yet is registered.
    std::shared_ptr<Client> client;
    bool unknown = false;
    const auto signedIn = [&](std::shared_ptr<Client> session) { client = std::move(session); };
    Velloro::quickConnect().simpleConnect(headlessStage(), game, user, password, TextList{},
                                          signedIn, [&](const VelloroError&) { unknown = true; });
    wait([&] { return client || unknown; });
    if (!client) {
        Velloro::quickConnect().simpleRegister(headlessStage(), game, user, password, "", Arg{},
                                               Arg{}, ValueMap{}, Arg{}, TextList{}, signedIn,
                                               failed);
        wait([&] { return client != nullptr; });
    }
    std::cout << "signed in as " << client->connectUserId() << "\n";

    // Load the player's own object, change it and save it.
    std::shared_ptr<DatabaseObject> me;
    client->bigDB().loadMyPlayerObject([&](auto object) { me = std::move(object); }, failed);
    wait([&] { return me != nullptr; });
    me->set("score", 42);
    bool saved = false;
    me->save(
        false, false, [&] { saved = true; }, failed);
    wait([&] { return saved; });
    std::cout << "saved " << me->table() << "/" << me->key() << "\n";

    // Read the ten best scores.
    std::optional<std::vector<std::shared_ptr<DatabaseObject>>> best;
    client->bigDB().loadRange(
        "PlayerObjects", "ByScore", {}, Value(), Value(), 10,
        [&](auto objects) { best = std::move(objects); }, failed);
    wait([&] { return best.has_value(); });
    std::cout << "range: " << best->size() << " objects\n";

    // Join a room twice, say hello from one seat, hear it on the other, and leave.
    std::vector<std::shared_ptr<Connection>> seats;
    const auto joined = [&](std::shared_ptr<Connection> seat) { seats.push_back(seat); };
    const std::string room = "quickstart-" + user;
    client->multiplayer().createJoinRoom(room, "Chat", false, {}, {}, joined, failed);
    wait([&] { return seats.size() == 1; });
    client->multiplayer().joinRoom(room, {}, joined, failed);
    wait([&] { return seats.size() == 2; });
    std::cout << "joined room " << seats[0]->roomId() << "\n";
    std::string heard;
    seats[1]->addMessageHandler("hello", [&](const Message& hello) { heard = hello.getString(0); });
    seats[0]->sendMessage(Message("hello", std::string("from the quickstart")));
    wait([&] { return !heard.empty(); });
    std::cout << "received hello " << heard << "\n";
    for (const auto& seat : seats) {
        seat->disconnect();
    }
}

int usage(std::ostream& out, int status) {
    out << "usage: velloro-quickstart [--api URL] [--game ID] USER PASSWORD\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string api = velloro::localBackend::apiBaseUrl();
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
    try {
        quickstart(api, game, words[0], words[1]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "failed: " << error.what() << "\n";
        return 1;
    }
}
