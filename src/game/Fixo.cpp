/*
 * Answers questions about the game's fixed tables: which hand beats which, what an achievement
 * adds, where an element of the play screen sits. The functions keep no state and may be called in
 * any order. Outcome questions end in findWinRule, with text codes first turned into numbers by
 * handNumber. Layout questions go from layoutRow to LayoutRow::cell, and layoutFor or strlayoutFor
 * then converts the cell to a number or a text. Unknown hands and elements give a neutral answer
 * such as false, "draw", 0 or nothing.
 */
#include "game/Fixo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zor {

namespace {

// Shortest decimal form that reads back to the same number; whole numbers without a fraction.
std::string decimalText(double value) {
    char buffer[64];
    // Plain to_chars picks the shorter notation, so 100000 would come out as "1e+05"; whole
    // numbers use the fixed format and give "100000". Below 1e21 that is at most 21 digits and a
    // sign, which fits the buffer. Adding 0.0 turns -0.0 into 0, so "-0" does not appear.
    const bool whole = std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e21;
    const auto result =
        whole ? std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Numeric reading of a text cell: decimal or "0x" hexadecimal; 0 for anything else.
double numberFromText(std::string_view text) {
    // from_chars accepts no "0x" prefix, so it is cut off first: "0xFFFFFF" leaves "FFFFFF", which
    // reads as 16777215.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long number = 0;
        const auto digits = text.substr(2);
        const auto result =
            std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
        const bool complete =
            result.ec == std::errc{} && result.ptr == digits.data() + digits.size();
        return complete ? static_cast<double>(number) : 0;
    }
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "12.5" gives 12.5, but "12px" stops at the "p" and gives 0.
    const bool complete = result.ec == std::errc{} && result.ptr == text.data() + text.size();
    return complete ? number : 0;
}

const WinRule* findWinRule(int winner, int loser) {
    const auto found = std::find_if(
        Fixo::winTable.begin(), Fixo::winTable.end(),
        [&](const WinRule& rule) { return rule.winner == winner && rule.loser == loser; });
    return found == Fixo::winTable.end() ? nullptr : &*found;
}

}  // namespace

std::optional<LayoutCell> LayoutRow::cell(int column) const {
    switch (column) {
        case Fixo::COLUMN_NOME:
            return LayoutCell{nome};
        case Fixo::COLUMN_X:
            return LayoutCell{x};
        case Fixo::COLUMN_Y:
            return LayoutCell{y};
        case Fixo::COLUMN_WIDTH:
            return LayoutCell{width};
        case Fixo::COLUMN_HEIGHT:
            return LayoutCell{height};
        case Fixo::COLUMN_FONT_NAME:
            // The number 0 instead of an empty text makes strlayoutFor answer "0" for an element
            // without a font.
            return isText() ? LayoutCell{fontName} : LayoutCell{0.0};
        case Fixo::COLUMN_FONT_COLOR:
            return isText() ? LayoutCell{fontColor} : LayoutCell{0.0};
        case Fixo::COLUMN_FONT_SIZE:
            return LayoutCell{fontSize};
        default:
            return std::nullopt;
    }
}

// Each pair of different hands stands here once, under its winner, and each hand wins twice.
// checkIfWin relies on this: a pair listed both ways would let both sides win.
const std::array<WinRule, 10> Fixo::winTable{{
    {102, 101, "SCISSORS cut PAPER"},
    {101, 100, "PAPER covers ROCK"},
    {100, 103, "ROCK crushes LIZARD"},
    {103, 104, "LIZARD poisons SPOCK"},
    {104, 102, "SPOCK smashes SCISSORS"},
    {102, 103, "SCISSORS decapitate LIZARD"},
    {103, 101, "LIZARD eats PAPER"},
    {101, 104, "PAPER disproves SPOCK"},
    {104, 100, "SPOCK vaporizes ROCK"},
    {100, 102, "ROCK breaks SCISSORS"},
}};

// False covers a loss, a draw and an unknown code alike. The row {102, 101} makes (102, 101) true
// and (101, 102) false; a second call with the hands swapped tells a loss from a draw.
bool Fixo::checkIfWin(int hp, int ho) {
    return findWinRule(hp, ho) != nullptr;
}

bool Fixo::checkIfWin(std::string_view hp, std::string_view ho) {
    const auto player = handNumber(hp);
    const auto opponent = handNumber(ho);
    return player && opponent && checkIfWin(*player, *opponent);
}

std::string_view Fixo::fraseWinner(int hp, int ho) {
    if (const WinRule* rule = findWinRule(hp, ho)) {
        return rule->phrase;
    }
    if (const WinRule* rule = findWinRule(ho, hp)) {
        return rule->phrase;
    }
    return DRAW;
}

std::string_view Fixo::fraseWinner(std::string_view hp, std::string_view ho) {
    const auto player = handNumber(hp);
    const auto opponent = handNumber(ho);
    return player && opponent ? fraseWinner(*player, *opponent) : DRAW;
}

std::optional<int> Fixo::handNumber(std::string_view code) {
    const auto found = std::find_if(hands.begin(), hands.end(),
                                    [&](const Hand& hand) { return hand.code == code; });
    return found == hands.end() ? std::nullopt : std::optional<int>(found->number);
}

std::string_view Fixo::pictureWord(int code) {
    const auto found = std::find_if(hands.begin(), hands.end(),
                                    [&](const Hand& hand) { return hand.number == code; });
    return found == hands.end() ? std::string_view{} : found->pictureWord;
}

double Fixo::getMultiFromAchiv(int n) {
    // A negative n has to fail here, because the cast to std::size_t would turn it into a huge
    // index.
    const bool inTable = n >= 0 && n < static_cast<int>(achivs.size());
    return inTable ? achivs[static_cast<std::size_t>(n)].bonus : 0;
}

std::string Fixo::achivPictureName(int n, bool held) {
    char number[16];
    // n = 0 gives "ach01", or "ach01Off" when not held, and n = 9 gives "ach10"; n is not checked
    // against the table.
    std::snprintf(number, sizeof number, "%02d", n + 1);
    return std::string("ach") + number + (held ? "" : "Off");
}

const LayoutRow* Fixo::layoutRow(std::string_view elemento) {
    const auto found = std::find_if(layoutViewPlay.begin(), layoutViewPlay.end(),
                                    [&](const LayoutRow& row) { return row.nome == elemento; });
    return found == layoutViewPlay.end() ? nullptr : &*found;
}

// A result of 0 can be a real cell value or a failed lookup; strlayoutFor tells them apart, giving
// "0" for the first and nothing for the second.
double Fixo::layoutFor(std::string_view elemento, int atributo) {
    const LayoutRow* row = layoutRow(elemento);
    if (row == nullptr) {
        return 0;
    }
    const auto cell = row->cell(atributo);
    if (!cell) {
        return 0;
    }
    if (const double* number = std::get_if<double>(&*cell)) {
        return *number;
    }
    return numberFromText(std::get<std::string_view>(*cell));
}

std::optional<std::string> Fixo::strlayoutFor(std::string_view elemento, int atributo) {
    const LayoutRow* row = layoutRow(elemento);
    if (row == nullptr) {
        return std::nullopt;
    }
    const auto cell = row->cell(atributo);
    if (!cell) {
        return std::nullopt;
    }
    if (const double* number = std::get_if<double>(&*cell)) {
        return decimalText(*number);
    }
    return std::string(std::get<std::string_view>(*cell));
}

}  // namespace zor
