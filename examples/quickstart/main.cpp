// The first program on libvelloro: sign in (registering on first use), save the player's own
// object, read the ten best scores, join a room, hear it answer a message, and leave.
//
//   velloro-quickstart USER PASSWORD [API_URL] [GAME_ID]

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <velloro/velloro.h>

using namespace velloro;

void quickstart(const std::string& user, const std::string& password, const std::string& api,
                const std::string& game) {
    Runtime runtime(api);  // the event loop and the HTTP transport of every call
    std::string failure;
    const ErrorCallback failed = [&](const VelloroError& error) { failure = error.message(); };
    // Runs callbacks, on this thread, until `done` holds or a call failed.
    const auto wait = [&](const std::function<bool()>& done) {
        runtime.runUntil([&] { return done() || !failure.empty(); }, std::chrono::seconds(20));
        if (!done())
            throw std::runtime_error(failure.empty() ? "no answer in time" : failure);
    };

    std::shared_ptr<Client> client;
    const auto signedIn = [&](std::shared_ptr<Client> session) { client = std::move(session); };
    Velloro::quickConnect().simpleConnect(
        headlessStage(), game, user, password, TextList{}, signedIn, [&](const VelloroError&) {
            Velloro::quickConnect().simpleRegister(headlessStage(), game, user, password, "", Arg{},
                                                   Arg{}, ValueMap{}, Arg{}, TextList{}, signedIn,
                                                   failed);  // a new player
        });
    wait([&] { return client != nullptr; });
    std::cout << "signed in as " << client->connectUserId() << "\n";

    std::shared_ptr<DatabaseObject> me;
    client->bigDB().loadMyPlayerObject([&](auto object) { me = std::move(object); }, failed);
    wait([&] { return me != nullptr; });
    me->set("score", 42);
    bool saved = false;
    me->save(
        false, false, [&] { saved = true; }, failed);
    wait([&] { return saved; });
    std::cout << "saved " << me->table() << "/" << me->key() << "\n";

    std::optional<std::vector<std::shared_ptr<DatabaseObject>>> best;
    client->bigDB().loadRange(
        "PlayerObjects", "ByScore", {}, Value(), Value(), 10,
        [&](auto objects) { best = std::move(objects); }, failed);
    wait([&] { return best.has_value(); });
    std::cout << "range: " << best->size() << " objects\n";

    // A room of the devserver's type "Echo" sends each message back to the player who sent it.
    std::shared_ptr<Connection> room;
    client->multiplayer().createJoinRoom(
        "quickstart-" + user, "Echo", false, {}, {}, [&](auto joined) { room = std::move(joined); },
        failed);
    wait([&] { return room != nullptr; });
    std::cout << "joined room " << room->roomId() << "\n";
    std::string heard;
    room->addMessageHandler("hello", [&](const Message& hello) { heard = hello.getString(0); });
    room->send("hello", std::string("from the quickstart"));
    wait([&] { return !heard.empty(); });
    std::cout << "received hello " << heard << "\n";
    room->disconnect();
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5 || std::string(argv[1]) == "--help") {
        std::cout << "usage: velloro-quickstart USER PASSWORD [API_URL] [GAME_ID]\n";
        return argc < 3 || argc > 5 ? 2 : 0;
    }
    try {
        quickstart(argv[1], argv[2], argc > 3 ? argv[3] : localBackend::apiBaseUrl(),
                   argc > 4 ? argv[4] : "zor-local");
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "failed: " << error.what() << "\n";
        return 1;
    }
}
