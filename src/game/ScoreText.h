#pragma once

#include <string>

namespace zor {

// A score as every screen shows it: the whole number in decimal digits, the fraction dropped,
// written from the real number itself, so that a score beyond the range of any integer type
// (another player's object may hold one) still reads as its digits. Not a number shows 0.
std::string wholeScore(double score);

}  // namespace zor
