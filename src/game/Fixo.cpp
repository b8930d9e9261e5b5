/*
 * Answers the game's fixed questions from constant tables: which hand wins and with what phrase,
 * what an achievement adds, and where an element of the play screen sits. Text hand codes are
 * first turned into numbers, so both kinds of overload end in the same search of the win table.
 * Layout questions go from row name to row, from row to cell, and from cell to a number or a text.
 * Nothing here changes after start-up, and unknown input gives a neutral result instead of an
 * exception.
 */
#include "game/Fixo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zor {

namespace {

// A layout row of an element that has a picture or a frame: position and size only.
constexpr LayoutRow plain(std::string_view nome, double x, double y, double width, double height) {
    // The empty font name is what makes isText false for this row, so the font columns must stay
    // empty here.
    return LayoutRow{nome, x, y, width, height, {}, {}, 0};
}

// A layout row of a text field: every text of the play screen is white Audiowide.
constexpr LayoutRow text(std::string_view nome, double x, double y, double width, double height,
                         double fontSize) {
    // The non-empty font name marks the row as a text field. The colour is kept as text;
    // numberFromText turns it into a number when layoutFor asks for one.
    return LayoutRow{nome, x, y, width, height, "Audiowide", "0xFFFFFF", fontSize};
}

// Shortest decimal form that reads back to the same number; whole numbers without a fraction.
std::string decimalText(double value) {
    // Room enough for both branches: a whole number below 1e21 has at most 21 digits and a sign,
    // and the shortest form of a double is about as long.
    char buffer[64];
    // Whole numbers get the fixed format because the plain shortest form may choose an exponent:
    // 100000 would come out as "1e+05". From 1e21 on, and for infinities and NaN, the plain form
    // is used.
    const bool whole = std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e21;
    // Adding 0.0 turns a negative zero into a positive one, so it prints as "0" and not "-0".
    const auto result =
        whole ? std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

// Numeric reading of a text cell: decimal or "0x" hexadecimal; 0 for anything else.
double numberFromText(std::string_view text) {
    // A bare "0x" is too short for this branch; the decimal reading below then stops at the "x"
    // and gives 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long number = 0;
        // from_chars does not accept the "0x" prefix, so it is cut off first: "0xFFFFFF" leaves
        // "FFFFFF", which reads as 16777215.
        const auto digits = text.substr(2);
        const auto result =
            std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
        // The whole text must be used up. A stray character after the digits, or a value too big
        // for 64 bits, makes the result 0 and not a partial number.
        const bool complete =
            result.ec == std::errc{} && result.ptr == digits.data() + digits.size();
        return complete ? static_cast<double>(number) : 0;
    }
    double number = 0;
    // Leading blanks and a plus sign are not skipped by from_chars, and an empty text is an error,
    // so these give 0.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // Same rule as for hexadecimal: "12px" stops at the "p" and counts as no number, not as 12.
    const bool complete = result.ec == std::errc{} && result.ptr == text.data() + text.size();
    return complete ? number : 0;
}

// The order of the arguments matters: (102, 101) finds a rule, (101, 102) finds none. Equal hands
// have no row. The pointer leads into the constant table, so it stays valid and needs no freeing.
const WinRule* findWinRule(int winner, int loser) {
    const auto found = std::find_if(
        Fixo::winTable.begin(), Fixo::winTable.end(),
        [&](const WinRule& rule) { return rule.winner == winner && rule.loser == loser; });
    return found == Fixo::winTable.end() ? nullptr : &*found;
}

}  // namespace

// Numbers and texts come back as different alternatives of the variant, and the callers branch on
// that. The text views point into the row's own literals.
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
            // The 0.0 must be a double: it selects the number alternative, so strlayoutFor gives
            // "0" for the font name of "bg01Exp" and not an empty text.
            return isText() ? LayoutCell{fontName} : LayoutCell{0.0};
        case Fixo::COLUMN_FONT_COLOR:
            return isText() ? LayoutCell{fontColor} : LayoutCell{0.0};
        case Fixo::COLUMN_FONT_SIZE:
            return LayoutCell{fontSize};
        default:
            // This lets a caller tell an unknown column from a cell that holds 0.
            return std::nullopt;
    }
}

// Each row reads winner, loser, phrase. A hand wins in two rows and loses in two, so the ten rows
// cover the ten pairs of different hands, each in one direction. Adding the reverse of a row would
// let both hands of that pair win.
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

// The texts stand as the players have always seen them, including a description that quotes a
// different bonus than its row gives and a doubled blank.
const std::array<Achievement, 17> Fixo::achivs{{
    // ACHIV_LOGIN
    {"imagem.png", "Let's play!", "Signin on Facebook \n + 0.1 to SM", 1, 0.1, 0},
    // ACHIV_LVL5
    {"imagem.png", "Don't call me Newbie!", "Reach total level 5 \n 0.15 to SM", 1, 0.1, 0},
    // ACHIV_LVL25
    {"imagem.png", "I know what do!", "Reach total level 25 \n + unlock's trip 03", 2, 0, 3},
    // ACHIV_LVL125
    {"imagem.png", "Yeah! I'm The Master!", "Reach total level 125 \n + 0.2  to SM", 3, 0.2, 0},
    // ACHIV_ROCK
    {"imagem.png", "The Thing", "Win 75 times with stone \n + 0.15 to SM", 2, 0.15, 0},
    // ACHIV_PAPER
    {"imagem.png", "Paperboy", "Win 75 times with paper \n + 0.15 to SM", 2, 0.15, 0},
    // ACHIV_SCISSORS
    {"imagem.png", "Edward Scissorhands", "Win 75 times with scissors \n + 0.15 to SM", 2, 0.15, 0},
    // ACHIV_LIZARD
    {"imagem.png", "Godzilla", "Win 75 times with lizard \n + 0.15 to SM", 2, 0.15, 0},
    // ACHIV_SPOCK
    {"imagem.png", "Spock", "Win 75 times with spock \n + 0.15 to SM", 2, 0.15, 0},
    // ACHIV_1MIN
    {"imagem.png", "I'm just playing a little", "Play 1 minute \n + 0.1 to SM", 1, 0.1, 0},
    // ACHIV_1HOUR
    {"imagem.png", "I can not stop playing", "Play 1 hour \n unlock's trip 04", 2, 0, 4},
    // ACHIV_1DAY
    {"imagem.png", "I'll play it forever!", "Play 1 day \n + 0.2 to SM", 3, 0.2, 0},
    // ACHIV_FLUSH
    {"imagem.png", "Royal Flush", "Win with 5 different hands in a row \n + 0.25 to SM", 4, 0.25,
     0},
    // ACHIV_GUMP
    {"imagem.png", "Forrest Gump", "Play on all trips \n + 0.2 to SM", 3, 0.2, 0},
    // ACHIV_FRIEND1
    {"imagem.png", "No more Forever Alone!", "Has 1 friend playing \n + 0.1 to SM", 1, 0.1, 0},
    // ACHIV_FRIEND5
    {"imagem.png", "Cool guy!", "Has 5 friends playing \n 0.15 to SM", 2, 0.15, 0},
    // ACHIV_FRIEND25
    {"imagem.png", "Super-Star!", "Has 25 friends playing \n + unlock's trip 02", 3, 0, 2},
}};

// Rows are found by name, not by position, so a row's name must be unique and carry its theme's
// digit. The "_" marks text fields and photo frames, the others go without. The array size is
// fixed: a surplus row does not compile, but a missing one leaves an unnamed row of zeros at the
// end. The five hand pictures closing each theme have the size of that theme's HandP1 and HandP2
// boxes: 200 in themes 1 to 3, 170 in theme 4.
const std::array<LayoutRow, Fixo::THEME_COUNT * Fixo::LAYOUT_ELEMENTS_PER_THEME>
    Fixo::layoutViewPlay{{
        // Theme 1
        plain("bg01Exp", 177.872, 23.5, 644, 18),
        plain("_bg01FotoP1", 210.872, 92.5, 60, 60),
        text("_bg01NomeP1", 275.872, 90, 207, 40, 20),
        text("_bg01ScoreP1", 275.872, 120, 207, 40, 20),
        plain("_bg01FotoP2", 728.872, 92.5, 60, 60),
        text("_bg01NomeP2", 516.872, 90, 207, 40, 20),
        text("_bg01ScoreP2", 516.872, 120, 207, 40, 20),
        text("_bg01WinsP1", 401.872, 184.5, 99, 40, 30),
        text("_bg01WinsP2", 497.872, 184.5, 99, 40, 30),
        text("_bg01ScoreMult", 460.872, 233.5, 80, 65, 18),
        plain("bg01HandP1", 226.372, 242.869, 200, 200),
        plain("bg01HandP2", 573.372, 242.869, 200, 200),
        plain("bg01BtRock", 229.467, 683.435, 140, 140),
        plain("bg01BtPaper", 254.089, 504.168, 140, 140),
        plain("bg01BtScissor", 429.062, 415.566, 140, 140),
        plain("bg01BtLizard", 609.002, 502.287, 140, 140),
        plain("bg01BtSpock", 631.5, 685.817, 140, 140),
        text("_bg01Result", 413.872, 620.5, 177, 150, 28),
        text("_bg01PvpTimer", 452.872, 1069.5, 96, 53, 30),
        plain("bg01BtExit", 229.956, 1123.176, 107, 107),
        plain("bg01BtPvp", 656.956, 1123.176, 107, 107),
        plain("bg01Trip", 0, 0, 1000, 1280),
        plain("bg01HandRock", 0, 0, 200, 200),
        plain("bg01HandPaper", 0, 0, 200, 200),
        plain("bg01HandScissor", 0, 0, 200, 200),
        plain("bg01HandLizard", 0, 0, 200, 200),
        plain("bg01HandSpock", 0, 0, 200, 200),
        // Theme 2
        plain("bg02Exp", 191.153, 22.5, 613.368, 14),
        plain("_bg02FotoP1", 209.872, 61.5, 60, 60),
        text("_bg02NomeP1", 274.872, 60, 207, 40, 20),
        text("_bg02ScoreP1", 274.872, 90, 207, 40, 20),
        plain("_bg02FotoP2", 729.872, 61.5, 60, 60),
        text("_bg02NomeP2", 517.872, 60, 207, 40, 20),
        text("_bg02ScoreP2", 517.872, 90, 207, 40, 20),
        text("_bg02WinsP1", 403.372, 547, 100, 40, 30),
        text("_bg02WinsP2", 496.372, 547, 100, 40, 30),
        text("_bg02ScoreMult", 462.872, 123.5, 80, 95, 22),
        plain("bg02HandP1", 239.372, 208.869, 200, 200),
        plain("bg02HandP2", 561.372, 208.869, 200, 200),
        plain("bg02BtRock", 249.467, 610.435, 140, 140),
        plain("bg02BtPaper", 266.089, 452.168, 140, 140),
        plain("bg02BtScissor", 428.062, 367.566, 140, 140),
        plain("bg02BtLizard", 591.002, 450.287, 140, 140),
        plain("bg02BtSpock", 602.5, 612.817, 140, 140),
        text("_bg02Result", 410.872, 592.5, 172, 150, 28),
        text("_bg02PvpTimer", 450.372, 798, 100, 60, 30),
        plain("bg02BtExit", 346.956, 1180.176, 80, 80),
        plain("bg02BtPvp", 573.956, 1180.176, 80, 80),
        plain("bg02Trip", 0, 0, 1000, 1280),
        plain("bg02HandRock", 0, 0, 200, 200),
        plain("bg02HandPaper", 0, 0, 200, 200),
        plain("bg02HandScissor", 0, 0, 200, 200),
        plain("bg02HandLizard", 0, 0, 200, 200),
        plain("bg02HandSpock", 0, 0, 200, 200),
        // Theme 3
        plain("bg03Exp", 174.872, 25.5, 643, 19),
        plain("_bg03FotoP1", 210.872, 67.5, 60, 60),
        text("_bg03NomeP1", 275.872, 65, 207, 40, 20),
        text("_bg03ScoreP1", 275.872, 100, 207, 40, 20),
        plain("_bg03FotoP2", 728.872, 67.5, 60, 60),
        text("_bg03NomeP2", 516.872, 65, 207, 40, 20),
        text("_bg03ScoreP2", 516.872, 100, 207, 40, 20),
        text("_bg03WinsP1", 377.872, 163.5, 99, 40, 30),
        text("_bg03WinsP2", 530.872, 163.5, 99, 40, 30),
        text("_bg03ScoreMult", 459.372, 200, 80, 65, 20),
        plain("bg03HandP1", 278.372, 286.5, 200, 200),
        plain("bg03HandP2", 522.574, 286.5, 200, 200),
        plain("bg03BtRock", 287.467, 1047.435, 140, 140),
        plain("bg03BtPaper", 280.089, 851.168, 140, 140),
        plain("bg03BtScissor", 429.062, 779.566, 140, 140),
        plain("bg03BtLizard", 580.002, 850.287, 140, 140),
        plain("bg03BtSpock", 570.5, 1048.817, 140, 140),
        text("_bg03Result", 239.872, 712.5, 519, 41, 30),
        text("_bg03PvpTimer", 462.872, 557.5, 74, 34, 30),
        plain("bg03BtExit", 106.957, 547.415, 280.551, 134.553),
        plain("bg03BtPvp", 609.894, 547.72, 280.489, 134.248),
        plain("bg03Trip", 0, 0, 1000, 1280),
        plain("bg03HandRock", 0, 0, 200, 200),
        plain("bg03HandPaper", 0, 0, 200, 200),
        plain("bg03HandScissor", 0, 0, 200, 200),
        plain("bg03HandLizard", 0, 0, 200, 200),
        plain("bg03HandSpock", 0, 0, 200, 200),
        // Theme 4
        plain("bg04Exp", 210.872, 118.5, 577, 19),
        plain("_bg04FotoP1", 209.872, 148.5, 60, 60),
        text("_bg04NomeP1", 274.872, 145, 207, 40, 20),
        text("_bg04ScoreP1", 274.872, 176, 207, 40, 20),
        plain("_bg04FotoP2", 729.872, 148.5, 60, 60),
        text("_bg04NomeP2", 517.872, 145, 207, 40, 20),
        text("_bg04ScoreP2", 517.872, 176, 207, 40, 20),
        text("_bg04WinsP1", 343.872, 252.5, 99, 39, 30),
        text("_bg04WinsP2", 556.872, 252.5, 99, 39, 30),
        text("_bg04ScoreMult", 459.5, 243, 80, 65, 18),
        plain("bg04HandP1", 280.328, 478.398, 170, 170),
        plain("bg04HandP2", 550.224, 478.398, 170, 170),
        plain("bg04BtRock", 506.372, 838, 99, 111),
        plain("bg04BtPaper", 373.372, 685, 77, 112),
        plain("bg04BtScissor", 553.372, 685, 77, 112),
        plain("bg04BtLizard", 398.372, 838, 99, 111),
        plain("bg04BtSpock", 464.372, 677, 73, 120),
        text("_bg04Result", 336.372, 1018, 324, 80, 28),
        text("_bg04PvpTimer", 447.372, 1111, 100, 60, 30),
        plain("bg04BtExit", 284.418, 1098, 130.669, 97.008),
        plain("bg04BtPvp", 581.246, 1098, 130.669, 97.008),
        plain("bg04Trip", 0, 0, 1000, 1280),
        plain("bg04HandRock", 0, 0, 170, 170),
        plain("bg04HandPaper", 0, 0, 170, 170),
        plain("bg04HandScissor", 0, 0, 170, 170),
        plain("bg04HandLizard", 0, 0, 170, 170),
        plain("bg04HandSpock", 0, 0, 170, 170),
    }};

// False does not mean that the opponent won: (100, 101) is a loss and (100, 100) a draw, and both
// give false. Swap the arguments to ask for the other side.
bool Fixo::checkIfWin(int hp, int ho) {
    return findWinRule(hp, ho) != nullptr;
}

bool Fixo::checkIfWin(std::string_view hp, std::string_view ho) {
    const auto player = handNumber(hp);
    const auto opponent = handNumber(ho);
    // Both codes must be known before they are dereferenced; the && order guarantees it.
    return player && opponent && checkIfWin(*player, *opponent);
}

// The phrase alone does not tell who won, since both orders of a pair share it; checkIfWin answers
// that.
std::string_view Fixo::fraseWinner(int hp, int ho) {
    if (const WinRule* rule = findWinRule(hp, ho)) {
        return rule->phrase;
    }
    // Second try with the sides swapped: for (101, 102) the first search fails and this one finds
    // {102, 101}, "SCISSORS cut PAPER".
    if (const WinRule* rule = findWinRule(ho, hp)) {
        return rule->phrase;
    }
    // Reached by equal hands and by numbers that are no hand, so "draw" is no proof of two valid
    // hands.
    return DRAW;
}

std::string_view Fixo::fraseWinner(std::string_view hp, std::string_view ho) {
    const auto player = handNumber(hp);
    const auto opponent = handNumber(ho);
    // One unknown code is enough for "draw"; the table is then not searched.
    return player && opponent ? fraseWinner(*player, *opponent) : DRAW;
}

// Compares the text exactly instead of parsing it, so "0100" or " 100" is no hand although a
// number could be read from it.
std::optional<int> Fixo::handNumber(std::string_view code) {
    const auto found = std::find_if(hands.begin(), hands.end(),
                                    [&](const Hand& hand) { return hand.code == code; });
    // Naming optional<int> in the second branch gives both branches a common type; nullopt and a
    // plain int have none.
    return found == hands.end() ? std::nullopt : std::optional<int>(found->number);
}

// The search goes by number here, the counterpart of handNumber. The word is singular "Scissor"
// for 102, as in the layout's row names.
std::string_view Fixo::pictureWord(int code) {
    const auto found = std::find_if(hands.begin(), hands.end(),
                                    [&](const Hand& hand) { return hand.number == code; });
    return found == hands.end() ? std::string_view{} : found->pictureWord;
}

// A result of 0 is also normal inside the table: achievement 2 has bonus 0 because it unlocks
// theme 3 instead.
double Fixo::getMultiFromAchiv(int n) {
    // The lower bound is tested before the cast below, where a negative index would turn into a
    // huge unsigned one.
    const bool inTable = n >= 0 && n < static_cast<int>(achivs.size());
    return inTable ? achivs[static_cast<std::size_t>(n)].bonus : 0;
}

// Names count from 1 while identities count from 0: achievement 0 held gives "ach01", achievement
// 16 locked gives "ach17Off". The index is not compared with the table.
std::string Fixo::achivPictureName(int n, bool held) {
    char number[16];
    // Two digits are a minimum, padded with a zero; snprintf keeps within the buffer, which holds
    // an int of full length.
    std::snprintf(number, sizeof number, "%02d", n + 1);
    // Starting from a std::string makes each + join texts; two plain literals could not be added.
    return std::string("ach") + number + (held ? "" : "Off");
}

// The name must match in full, prefix included: "_bg01NomeP1" is found, "bg01NomeP1" is not. The
// search walks the table from the start, and the pointer stays valid because the table is
// constant.
const LayoutRow* Fixo::layoutRow(std::string_view elemento) {
    const auto found = std::find_if(layoutViewPlay.begin(), layoutViewPlay.end(),
                                    [&](const LayoutRow& row) { return row.nome == elemento; });
    return found == layoutViewPlay.end() ? nullptr : &*found;
}

// The 0 is ambiguous: it can mean no such row, no such column, a text that is no number, or a true
// 0 such as the x of "bg01Trip". Use layoutRow where a missing row must be told apart.
double Fixo::layoutFor(std::string_view elemento, int atributo) {
    const LayoutRow* row = layoutRow(elemento);
    if (row == nullptr) {
        return 0;
    }
    const auto cell = row->cell(atributo);
    if (!cell) {
        return 0;
    }
    // get_if takes a pointer to the variant and gives nullptr when the cell holds a text, which
    // sends that cell on to the numeric reading.
    if (const double* number = std::get_if<double>(&*cell)) {
        return *number;
    }
    // For "_bg01NomeP1" the colour column arrives here and gives 16777215, while the font name
    // "Audiowide" gives 0.
    return numberFromText(std::get<std::string_view>(*cell));
}

// Unlike layoutFor, a miss stays visible: an unknown row or column gives nothing, while a stored 0
// gives "0". Column 1 of "bg01Exp" gives "177.872", column 3 of "_bg01NomeP1" gives "207".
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
    // Copies the view into a string that the caller owns.
    return std::string(std::get<std::string_view>(*cell));
}

}  // namespace zor
