#include "game/ScoreText.h"

#include <charconv>
#include <cmath>

namespace zor {

std::string wholeScore(double score) {
    // The largest finite double has 309 digits.
    char buffer[400];
    const double whole = std::isfinite(score) ? std::trunc(score) + 0.0 : 0.0;
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr);
}

}  // namespace zor
