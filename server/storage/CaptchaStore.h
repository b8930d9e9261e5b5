#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/storage/Database.h"

namespace devserver {

// A captcha handed out to a registration form.
struct Captcha {
    std::string key;
    std::string answer;
};

// Captchas of the registration form: each answer is good for one attempt until it expires.
class CaptchaStore {
  public:
    // How long a captcha may be answered.
    static constexpr std::int64_t kLifetimeMs = 10 * 60 * 1000;

    explicit CaptchaStore(Database& db) : db_(db) {}

    // A new captcha with a random key and a random answer of letters and digits.
    Captcha create(const std::string& gameId, std::int64_t nowMs);
    // The answer to draw for a key, while it is valid.
    std::optional<std::string> answer(const std::string& key, std::int64_t nowMs) const;
    // Checks an answer (without regard to case) and uses the captcha up, right or wrong.
    bool consume(const std::string& gameId, const std::string& key, const std::string& answer,
                 std::int64_t nowMs);

  private:
    Database& db_;
};

}  // namespace devserver
