/*
 * Checks the inputs of a registration by their form alone, without asking storage, and holds the
 * complaints for one joint answer. An empty string stands for an input that is fine; any and
 * summary both rely on this.
 */
#include "server/signin/RegistrationChecks.h"

#include <algorithm>
#include <array>

#include "platform/runtime/Utf8.h"
#include "server/base/TextRules.h"

namespace devserver {

bool RegistrationComplaints::any() const {
    return !username.empty() || !password.empty() || !email.empty() || !captcha.empty();
}

std::string RegistrationComplaints::summary() const {
    std::string text;
    for (const std::string* complaint : std::array{&username, &password, &email, &captcha}) {
        if (!complaint->empty()) {
            // The space goes in front of each complaint but the first, so none is left over at
            // either end.
            text += text.empty() ? "" : " ";
            text += *complaint;
        }
    }
    return text;
}

std::string usernameComplaint(const std::string& username) {
    if (username.empty()) {
        return "A username is required.";
    }
    if (username.size() < 3 || username.size() > 50) {
        return "The username must be 3 to 50 characters long.";
    }
    // The ranges are spelled out, so the locale has no say and the bytes of non-ASCII letters are
    // refused.
    const bool allowed = std::all_of(username.begin(), username.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
    if (!allowed) {
        return "The username may hold only letters, digits, '_', '-' and '.'.";
    }
    return {};
}

std::string passwordComplaint(const std::string& password) {
    if (password.size() < 4) {
        return "The password must be at least 4 characters long.";
    }
    if (password.size() > 256) {
        return "The password must be at most 256 characters long.";
    }
    return {};
}

std::string emailComplaint(const std::string& email) {
    const std::size_t at = email.find('@');
    const bool wellFormed = email.size() <= 254 && platform::runtime::isUtf8(email) &&
                            !hasControlCharacter(email) && email.find(' ') == std::string::npos &&
                            at != std::string::npos && at > 0 &&
                            email.find('@', at + 1) == std::string::npos &&
                            email.find('.', at + 2) != std::string::npos && email.back() != '.';
    return wellFormed ? std::string() : "The email address is not valid.";
}

}  // namespace devserver
