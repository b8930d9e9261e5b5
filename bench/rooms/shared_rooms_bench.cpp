// What the shared database costs the rooms of room servers of their own: one join of the
// matchmaking room as an API server and a room server make it (find the room, make a key, the
// room server redeems it), and one match room placed on the least loaded of four servers and
// dropped again. On a SQLite file, or with VELLORO_BENCH_POSTGRES=postgresql://... on a fresh
// schema of that PostgreSQL database.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ZorBackend.h"
#include "bridge/RoomTypes.h"
#include "platform/runtime/Log.h"
#include "server/base/Crypto.h"
#include "server/base/WallClock.h"
#include "server/rooms/RoomDirectory.h"
#include "server/rooms/SharedRoomCatalogue.h"
#include "server/storage/Storage.h"

namespace {

struct SharedDatabase {
    std::filesystem::path folder;
    std::unique_ptr<devserver::Storage> storage;
    std::unique_ptr<devserver::RoomDirectory> directory;
    devserver::WallClock clock;
    std::unique_ptr<devserver::SharedRoomCatalogue> catalogue;

    SharedDatabase() {
        platform::runtime::Log::setLevel(platform::runtime::LogLevel::Warning);
        folder = std::filesystem::temp_directory_path() /
                 ("velloro-bench-rooms-" + devserver::randomToken().substr(0, 12));
        std::filesystem::create_directories(folder);
        std::string database = (folder / "shared.db").string();
        if (const char* postgres = std::getenv("VELLORO_BENCH_POSTGRES"); postgres != nullptr) {
            const std::string schema = "bench_" + devserver::randomToken().substr(0, 12);
            devserver::Database(postgres).execute("CREATE SCHEMA " + schema);
            database = std::string(postgres) + "?options=-csearch_path%3D" + schema;
        }
        storage = std::make_unique<devserver::Storage>(database);
        directory = std::make_unique<devserver::RoomDirectory>(storage->database(), zor::kGameId);
        catalogue = std::make_unique<devserver::SharedRoomCatalogue>(*directory, clock);
        const auto now = static_cast<std::int64_t>(clock.nowMs());
        for (int i = 0; i < 4; ++i) {
            // A day of heartbeat: the benchmark runs no server that would renew it.
            directory->registerServer("rs-" + std::to_string(i), "127.0.0.1", 7000 + i, now,
                                      24ll * 60 * 60 * 1000);
        }
    }
    ~SharedDatabase() {
        catalogue.reset();
        directory.reset();
        storage.reset();
        std::filesystem::remove_all(folder);
    }
};

SharedDatabase& shared() {
    static SharedDatabase database;
    return database;
}

void BM_SharedMatchmakingJoin(benchmark::State& state) {
    SharedDatabase& db = shared();
    const std::string service(velloro::rooms::kServiceRoomId);
    int user = 0;
    for (auto _ : state) {
        const std::string userId = "player" + std::to_string(user++);
        const auto [id, refused] =
            db.catalogue->createOrFindRoom(service, "MatchClassic", false, {}, false, userId);
        const auto [grant, keyRefused] = db.catalogue->issueJoinKey(service, userId, {});
        if (refused || keyRefused) {
            state.SkipWithError("a join was refused");
            return;
        }
        const auto room = db.directory->findRoom(service);
        const auto redeemed = db.directory->redeemKey(grant->key, room->serverId,
                                                      static_cast<std::int64_t>(db.clock.nowMs()));
        benchmark::DoNotOptimize(redeemed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedMatchmakingJoin)->Unit(benchmark::kMicrosecond);

void BM_SharedMatchRoomPlacement(benchmark::State& state) {
    SharedDatabase& db = shared();
    // Each room goes before the next, so every one lands on the same least loaded server.
    const auto target = devserver::RoomDirectory::leastLoaded(
        db.directory->liveServers(static_cast<std::int64_t>(db.clock.nowMs())));
    const std::string serverId = target ? target->serverId : "rs-0";
    for (auto _ : state) {
        const std::string id =
            db.catalogue->placePrivateRoom("Play", {"ana", "bia"}, false, "rs-0");
        db.directory->setPlayers(id, serverId, {"ana", "bia"});
        db.directory->dropRoom(id, serverId);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedMatchRoomPlacement)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
