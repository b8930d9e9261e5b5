#include "server/storage/CaptchaStore.h"

#include <cctype>

#include "server/base/Crypto.h"

namespace devserver {
namespace {

// No 0/O or 1/I, which read alike in the picture.
constexpr char kAnswerAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::size_t kAnswerLength = 5;

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

Captcha CaptchaStore::create(const std::string& gameId, std::int64_t nowMs) {
    Captcha captcha{randomToken(), ""};
    for (const auto byte : randomBytes(kAnswerLength)) {
        // The alphabet has 32 characters without its closing NUL, and 256 is a multiple of 32, so
        // the remainder favours none; byte 37 gives index 5, "F".
        captcha.answer.push_back(kAnswerAlphabet[byte % (sizeof(kAnswerAlphabet) - 1)]);
    }
    db_.prepare("DELETE FROM captchas WHERE expires_ms <= ?1").bind(1, nowMs).run();
    db_.prepare(
           "INSERT INTO captchas (captcha_key, game_id, answer, expires_ms) "
           "VALUES (?1, ?2, ?3, ?4)")
        .bind(1, captcha.key)
        .bind(2, gameId)
        .bind(3, captcha.answer)
        .bind(4, nowMs + kLifetimeMs)
        .run();
    return captcha;
}

std::optional<std::string> CaptchaStore::answer(const std::string& key, std::int64_t nowMs) const {
    auto query =
        db_.prepare("SELECT answer FROM captchas WHERE captcha_key = ?1 AND expires_ms > ?2");
    query.bind(1, key).bind(2, nowMs);
    if (!query.step()) {
        return std::nullopt;
    }
    return query.text(0);
}

bool CaptchaStore::consume(const std::string& gameId, const std::string& key,
                           const std::string& answer, std::int64_t nowMs) {
    // Reading and deleting in one statement lets only one of two simultaneous attempts get the
    // row; a wrong game id matches nothing and leaves the captcha usable.
    auto query = db_.prepare(
        "DELETE FROM captchas WHERE captcha_key = ?1 AND game_id = ?2 RETURNING answer, "
        "expires_ms");
    query.bind(1, key).bind(2, gameId);
    if (!query.step()) {
        return false;
    }
    const bool valid = query.int64(1) > nowMs && constantTimeEquals(query.text(0), upper(answer));
    // Steps the DELETE to its end, once the row's columns have been read.
    query.run();
    return valid;
}

}  // namespace devserver
