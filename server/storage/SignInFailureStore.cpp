/*
 * Throttles sign-ins with one database row per counter, holding a failure count and the time of
 * the last failure. The central path is reserve, which reads the counts, lets the caller's
 * function decide and writes the new failure, all under locks. The other writers adjust a failure
 * already counted: uncount lowers the count, markLastFailure moves the time and clear drops the
 * row. These take no named lock; each relies on a single statement per key.
 */
#include "server/storage/SignInFailureStore.h"

#include <algorithm>

#include "server/base/Crypto.h"

namespace devserver {

// The bound is strict: with sinceMs 1000, a last failure at 1000 gives nullopt and one at 1001
// gives the whole count, including failures older than that.
std::optional<SignInFailureStore::Count> SignInFailureStore::count(const std::string& key,
                                                                   std::int64_t sinceMs) const {
    auto query = db_.prepare(
        "SELECT failures, last_failure_ms FROM sign_in_failures "
        "WHERE counter_key = ?1 AND last_failure_ms > ?2");
    query.bindBlob(1, sha256(key)).bind(2, sinceMs);
    if (!query.step()) {
        return std::nullopt;
    }
    return Count{static_cast<int>(query.int64(0)), query.int64(1)};
}

void SignInFailureStore::countFailure(const std::vector<std::string>& keys, std::int64_t nowMs,
                                      std::int64_t forgetBeforeMs, std::size_t maxCounters) {
    // A wait of 0 never stops reserve, so the failure is counted whatever the counts are.
    reserve(keys, nowMs, forgetBeforeMs, maxCounters,
            [](const std::vector<std::optional<Count>>&) { return 0.0; });
}

double SignInFailureStore::reserve(
    const std::vector<std::string>& keys, std::int64_t nowMs, std::int64_t forgetBeforeMs,
    std::size_t maxCounters,
    const std::function<double(const std::vector<std::optional<Count>>&)>& waitFor) {
    double wait = 0;
    // Attempts on one counter take turns from before they read it to their commit: two that
    // read the same count at once would both pass where only one may. The locks are named by
    // the counters' digests, as the rows are, and taken in one order, so that attempts which
    // share only some counters never wait on each other in a circle.
    std::vector<std::string> lockNames;
    for (const std::string& key : keys) {
        lockNames.push_back("sign-in failures\n" + toHex(sha256(key)));
    }
    std::sort(lockNames.begin(), lockNames.end());
    inWriteTransaction(db_, [&](Transaction& transaction) {
        for (const std::string& name : lockNames) {
            transaction.lockKey(name);
        }
        std::vector<std::optional<Count>> counts;
        for (const std::string& key : keys) {
            counts.push_back(count(key, forgetBeforeMs));
        }
        // The counts follow the order of keys, not the sorted lock names, with nullopt for a
        // counter without a recent failure. The function runs while the locks are held, so a slow
        // one delays other attempts on these counters.
        wait = waitFor(counts);
        // Nothing has been written yet, so a refused attempt leaves its counters as they were.
        if (wait > 0) {
            return;
        }
        // This must come before the upsert: a row that count treated as absent would otherwise
        // carry its old failures on instead of starting again from 1.
        db_.prepare("DELETE FROM sign_in_failures WHERE last_failure_ms <= ?1")
            .bind(1, forgetBeforeMs)
            .run();
        for (const std::string& key : keys) {
            db_.prepare(
                   "INSERT INTO sign_in_failures (counter_key, failures, last_failure_ms) "
                   "VALUES (?1, 1, ?2) ON CONFLICT (counter_key) DO UPDATE SET "
                   "failures = sign_in_failures.failures + 1, last_failure_ms = ?2")
                .bindBlob(1, sha256(key))
                .bind(2, nowMs)
                .run();
        }
        auto counted = db_.prepare("SELECT COUNT(*) FROM sign_in_failures");
        counted.step();
        const auto held = static_cast<std::size_t>(counted.int64(0));
        counted.run();
        // The comparison also keeps the unsigned subtraction from wrapping. With 1003 rows and a
        // limit of 1000, the three with the oldest failures go, and the key settles ties.
        if (held > maxCounters) {
            db_.prepare(
                   "DELETE FROM sign_in_failures WHERE counter_key IN (SELECT counter_key FROM "
                   "sign_in_failures ORDER BY last_failure_ms, counter_key LIMIT ?1)")
                .bind(1, static_cast<std::int64_t>(held - maxCounters))
                .run();
        }
        transaction.commit();
    });
    return wait;
}

void SignInFailureStore::markLastFailure(const std::vector<std::string>& keys, std::int64_t nowMs) {
    for (const std::string& key : keys) {
        // The time only moves forward: a stored 5000 stays when nowMs is 4000. A missing counter
        // is not created.
        db_.prepare(
               "UPDATE sign_in_failures SET last_failure_ms = ?2 "
               "WHERE counter_key = ?1 AND last_failure_ms < ?2")
            .bindBlob(1, sha256(key))
            .bind(2, nowMs)
            .run();
    }
}

void SignInFailureStore::uncount(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        // Only the number drops; the row and its time stay, so a count of 1 becomes 0 and ages out
        // like the others.
        db_.prepare(
               "UPDATE sign_in_failures SET failures = failures - 1 "
               "WHERE counter_key = ?1 AND failures > 0")
            .bindBlob(1, sha256(key))
            .run();
    }
}

void SignInFailureStore::clear(const std::string& key) {
    db_.prepare("DELETE FROM sign_in_failures WHERE counter_key = ?1")
        .bindBlob(1, sha256(key))
        .run();
}

}  // namespace devserver
