/*
 * Writes, counts, trims and reads back rows of the error_log table through one shared Database
 * reference. The pairs of extra data have no columns of their own: they go into one JSON text on
 * the way in and are rebuilt on the way out. Ids grow with each insert, so both the reading order
 * and the trimming go by id, not by time.
 */
#include "server/storage/ErrorLogStore.h"

#include <nlohmann/json.hpp>

namespace devserver {
namespace {

std::string extraDataJson(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto array = nlohmann::json::array();
    for (const auto& [key, value] : pairs) {
        // Each pair becomes a two-element array, as in [["map","3"],["map","4"]], so order and
        // repeated keys survive, which a JSON object would lose. No pairs give "[]", which
        // satisfies the NOT NULL column.
        array.push_back({key, value});
    }
    // Replacement characters for bytes that are not UTF-8, so any report can be stored.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::pair<std::string, std::string>> extraDataFromJson(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // With exceptions off, malformed text yields a discarded value that is not an array, so the
    // result is empty.
    const auto array = nlohmann::json::parse(text, nullptr, false);
    if (!array.is_array()) {
        return pairs;
    }
    for (const auto& pair : array) {
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
            pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
    }
    return pairs;
}

}  // namespace

std::int64_t ErrorLogStore::add(const ErrorRecord& record) {
    db_.prepare(
           "INSERT INTO error_log (game_id, user_id, source, error, details, stacktrace, "
           "extra_data, created_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, record.gameId)
        .bind(2, record.userId)
        .bind(3, record.source)
        .bind(4, record.error)
        .bind(5, record.details)
        .bind(6, record.stacktrace)
        .bind(7, extraDataJson(record.extraData))
        .bind(8, record.createdMs)
        .run();
    return db_.lastInsertRowId();
}

std::int64_t ErrorLogStore::countSince(const std::string& gameId, const std::string& userId,
                                       std::int64_t sinceMs) const {
    auto query = db_.prepare(
        "SELECT COUNT(*) FROM error_log WHERE game_id = ?1 AND user_id = ?2 AND created_ms >= ?3");
    query.bind(1, gameId).bind(2, userId).bind(3, sinceMs);
    return query.step() ? query.int64(0) : 0;
}

void ErrorLogStore::keepNewest(const std::string& gameId, std::int64_t keep) {
    // With ids 1 to 5 and keep = 2, the offset lands on id 3 and rows 1 to 3 go. With no more than
    // `keep` rows the subquery is null, the comparison is never true and nothing is deleted.
    db_.prepare(
           "DELETE FROM error_log WHERE game_id = ?1 AND id <= ("
           "SELECT id FROM error_log WHERE game_id = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)")
        .bind(1, gameId)
        .bind(2, keep)
        .run();
}

std::vector<ErrorRecord> ErrorLogStore::list(const std::optional<std::string>& gameId) const {
    auto query = db_.prepare(
        "SELECT id, game_id, user_id, source, error, details, stacktrace, extra_data, created_ms "
        "FROM error_log WHERE ?1 IS NULL OR game_id = ?1 ORDER BY id");
    query.bind(1, gameId);
    std::vector<ErrorRecord> records;
    while (query.step()) {
        // The column numbers follow the SELECT list, which follows the field order of ErrorRecord;
        // change all three together.
        records.push_back(ErrorRecord{query.int64(0), query.text(1), query.text(2),
                                      query.optionalText(3), query.optionalText(4),
                                      query.optionalText(5), query.optionalText(6),
                                      extraDataFromJson(query.text(7)), query.int64(8)});
    }
    return records;
}

}  // namespace devserver
