// The rivals' fairness over long runs: the share of decided rounds a player wins against each
// rival, playing uniformly (about half: no rival cheats) and by the rival's line (more than
// half: every habit can be read), and the share of first-to-five matches won by line.
#include <benchmark/benchmark.h>

#include "game/rivals/Rival.h"
#include "game/rivals/RivalDuel.h"

namespace {

using namespace zor::rivals;

constexpr long long kRounds = 1000000;
constexpr int kTarget = 5;

void BM_RivalFairness(benchmark::State& state) {
    const Rival& rival = kRivals[state.range(0)];
    state.SetLabel(std::string(rival.name));
    DuelTally uniform;
    DuelTally reader;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        uniform = duel(rival, uniformPlayer(), kRounds, seed, kTarget);
        reader = duel(rival, lineReader(rival), kRounds, seed, kTarget);
        ++seed;
    }
    state.counters["uniform_decided_win"] = uniform.decidedWinShare();
    state.counters["reader_decided_win"] = reader.decidedWinShare();
    state.counters["reader_matches_won"] =
        static_cast<double>(reader.matchesWon) / static_cast<double>(reader.matches);
    state.counters["uniform_matches_won"] =
        static_cast<double>(uniform.matchesWon) / static_cast<double>(uniform.matches);
    state.counters["rounds_a_match"] =
        static_cast<double>(kRounds) / static_cast<double>(reader.matches);
    state.SetItemsProcessed(state.iterations() * 2 * kRounds);
}
BENCHMARK(BM_RivalFairness)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
