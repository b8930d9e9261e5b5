#include <benchmark/benchmark.h>

#include <string>

#include "bridge/DatabaseObject.h"
#include "bridge/Value.h"
#include "bridge/helpers/ChangeSet.h"
#include "bridge/utils/Converter.h"
#include "server/bigdb/BigDBStore.h"
#include "server/storage/Schema.h"

namespace {

namespace messages = velloro::messages;
using velloro::Value;
using velloro::ValueMap;

// Measures: the whole comparison a save of a large object would make without change tracking
// (a snapshot of all 1000 properties and the comparison with the baseline), 10 of them changed.
void ChangeSetOf1000PropertiesWith1PercentChanged(benchmark::State& state) {
    ValueMap properties;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "p" + std::to_string(i);
        if (i % 3 == 0) {
            properties.set(name, ValueMap{{"x", i}, {"label", name}});
        } else {
            properties.set(name, i % 2 == 0 ? Value(name) : Value(i * 0.5));
        }
    }
    const ValueMap baseline = velloro::snapshotOf(properties);
    for (int i = 0; i < 1000; i += 100) {
        properties.set("p" + std::to_string(i), "changed");
    }
    for (auto _ : state) {
        const ValueMap changes = velloro::changeSet(baseline, velloro::snapshotOf(properties));
        benchmark::DoNotOptimize(changes.size());
    }
}
BENCHMARK(ChangeSetOf1000PropertiesWith1PercentChanged);

// Measures: one save of a database object of 1000 properties of which 10 changed since the
// last save, up to the change set handed to the database service (which answers at once).
void SaveOf1000PropertiesWith1PercentChanged(benchmark::State& state) {
    std::size_t sent = 0;
    auto object = velloro::DatabaseObject::create(
        "PlayerObjects", "k", "v1", 0, false,
        [&sent](const std::string&, const std::string&, const std::string&, const ValueMap& changes,
                bool, bool, velloro::DatabaseObject::SaveDone done,
                velloro::DatabaseObject::SaveFailed) {
            sent = changes.size();
            done("v2");
        });
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "p" + std::to_string(i);
        if (i % 3 == 0) {
            object->set(name, ValueMap{{"x", i}, {"label", name}});
        } else {
            object->set(name, i % 2 == 0 ? Value(name) : Value(i * 0.5));
        }
    }
    object->commit();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < 1000; i += 100) {
            object->set("p" + std::to_string(i), "changed " + std::to_string(round));
        }
        object->save();
    }
    state.counters["changes_sent"] = static_cast<double>(sent);
}
BENCHMARK(SaveOf1000PropertiesWith1PercentChanged)->Unit(benchmark::kMicrosecond);

// 100 000 players, each of whom made the object under their own id (a player's object of the
// player table is theirs alone to make), in the devserver's storage in memory.
devserver::BigDBStore& hundredThousandPlayers() {
    static devserver::Database db(":memory:");
    static devserver::BigDBStore store = [] {
        devserver::migrateSchema(db);
        devserver::BigDBStore made(db);
        const devserver::BigDBConfig config;
        for (int n = 0; n < 100'000; ++n) {
            const std::string key = "player" + std::to_string(n);
            devserver::BigDBCaller player{config, "g", key};
            devserver::BigDBStore::Repeated<messages::NewBigDBObject> objects;
            *objects.Add() =
                velloro::Converter::toNewBigDBObject("PlayerObjects", key,
                                                     {{"username", "fb" + std::to_string(n)},
                                                      {"score", (n * 7919) % 100'003},
                                                      {"name", "Player " + std::to_string(n)}});
            made.createObjects(player, objects, false);
        }
        return made;
    }();
    return store;
}

// Measures: the devserver's storage answering the leaderboard query, the top 90 of 100 000
// players by score, without HTTP: decoded into objects, and as the API server answers it (the
// stored encoding copied into the answer).
void LoadIndexRangeTop90Of100000(benchmark::State& state) {
    devserver::BigDBStore& store = hundredThousandPlayers();
    const devserver::BigDBConfig config;
    const devserver::BigDBCaller viewer{config, "g", "viewer"};
    const devserver::BigDBStore::IndexValues none;
    for (auto _ : state) {
        const auto top = store.loadRange(viewer, "PlayerObjects", "ByScore", none, none, 90);
        if (top.size() != 90) {
            state.SkipWithError("the range read did not answer 90 objects");
            return;
        }
    }
}
BENCHMARK(LoadIndexRangeTop90Of100000)->Unit(benchmark::kMicrosecond);

void LoadIndexRangeTop90Of100000Encoded(benchmark::State& state) {
    devserver::BigDBStore& store = hundredThousandPlayers();
    const devserver::BigDBConfig config;
    const devserver::BigDBCaller viewer{config, "g", "viewer"};
    const devserver::BigDBStore::IndexValues none;
    for (auto _ : state) {
        const std::string answer =
            store.loadRangeEncoded(viewer, "PlayerObjects", "ByScore", none, none, 90);
        benchmark::DoNotOptimize(answer.size());
    }
}
BENCHMARK(LoadIndexRangeTop90Of100000Encoded)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
