#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

namespace zor {

// One row of a leaderboard: a computer opponent, the player, or a player's object from the
// backend database.
struct LeaderboardRow {
    std::string name;
    // A number, or a decimal text for the fixed computer-opponent rows.
    std::variant<std::monostate, double, std::string> score;
    // Picture address; none for computer opponents.
    std::optional<std::string> foto;
    bool npc = false;

    // The score read as a number: a text is parsed, a missing score is 0.
    double scoreValue() const {
        if (const double* number = std::get_if<double>(&score)) {
            return std::isfinite(*number) ? *number : 0;
        }
        if (const std::string* text = std::get_if<std::string>(&score)) {
            char* end = nullptr;
            const double value = std::strtod(text->c_str(), &end);
            return end != text->c_str() && std::isfinite(value) ? value : 0;
        }
        return 0;
    }
};

}  // namespace zor
