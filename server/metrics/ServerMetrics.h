#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace devserver {

// What the server counts for the people who run it, written out in the Prometheus text format
// at GET /metrics. Every label value comes from a fixed set (the API's method names, the error
// names, the vault's kinds of change), so no caller can make the set of series grow. Safe to
// use from every thread.
class ServerMetrics {
  public:
    // What is live when the metrics are read, counted by whoever holds it.
    struct Live {
        std::int64_t roomConnections = 0;
        std::int64_t rooms = 0;
        std::int64_t roomPlayers = 0;
    };

    // An open connection counted while the holder lives (see openHttpConnection).
    class Held {
      public:
        Held() = default;
        explicit Held(std::shared_ptr<std::atomic<std::int64_t>> gauge);
        ~Held();
        Held(Held&& other) noexcept = default;
        Held& operator=(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

      private:
        std::shared_ptr<std::atomic<std::int64_t>> gauge_;
    };

    // The upper bounds, in seconds, of the call latency histogram's buckets.
    static constexpr std::array<double, 14> kLatencyBounds = {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

    ServerMetrics();

    // An API call answered: its method's name, "ok" or the error's name, and how long it took.
    void countCall(std::string_view method, std::string_view outcome, double seconds);
    // An HTTP connection of the API port, counted as open while the result lives; it may
    // outlive the metrics.
    Held openHttpConnection();
    // A password sign-in that failed, and one refused because of earlier failures.
    void countSignInFailure();
    void countThrottledSignIn();
    // A statement or connection of the database that failed.
    void countDatabaseError();
    // A change of a player's vault ("credit", "debit", "buy", "give", "consume", "payment").
    void countVaultChange(std::string_view kind);

    // The exposition text (text/plain; version=0.0.4).
    std::string exposition(const Live& live) const;
    static constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

  private:
    struct Latency {
        std::array<std::uint64_t, kLatencyBounds.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> calls_;
    std::map<std::string, Latency> latency_;
    std::map<std::string, std::uint64_t> vaultChanges_;
    std::shared_ptr<std::atomic<std::int64_t>> httpConnections_;
    std::atomic<std::uint64_t> signInFailures_{0};
    std::atomic<std::uint64_t> throttledSignIns_{0};
    std::atomic<std::uint64_t> databaseErrors_{0};
};

// The name of an error code for the outcome of a call ("AccessDenied"), or its number.
std::string errorOutcome(int code);

}  // namespace devserver
