#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ZorConst.h"
#include "game/FixoTables.h"

namespace zor {

// One cell of the play screen's layout table: a number, or a text for the name and font columns.
using LayoutCell = std::variant<double, std::string_view>;

// One row of the play screen's layout table: where an element of one theme sits and how it looks.
struct LayoutRow {
    // Row name: an optional "_", "bg0", the theme digit and the element name.
    std::string_view nome;
    // Left edge, stage units.
    double x = 0;
    // Top edge, stage units.
    double y = 0;
    // Width, stage units.
    double width = 0;
    // Height, stage units.
    double height = 0;
    // "Audiowide" for text fields, empty for every other element.
    std::string_view fontName;
    // "0xFFFFFF" for text fields, empty for every other element.
    std::string_view fontColor;
    // Font size of a text field, 0 for every other element.
    double fontSize = 0;

    // Whether the row describes a text field (it then carries the font columns).
    constexpr bool isText() const { return !fontName.empty(); }
    // The cell in a column of Fixo::nomeAtributo; the font name and colour of a row that is no
    // text field read as the number 0; nothing for a column outside the row.
    std::optional<LayoutCell> cell(int column) const;
};

// A hand: its code as text and as number, and the word that picture and button names use for it.
struct Hand {
    // The code as text, "100" to "104".
    std::string_view code;
    // The same code as the number the play screen holds.
    int number;
    // The word in picture names, as in "bg01BtRock" or "bg01HandScissor".
    std::string_view pictureWord;
};

// One ordered pair of the win table: the first hand beats the second, for the reason given.
struct WinRule {
    // Code of the hand that wins.
    int winner;
    // Code of the hand that loses.
    int loser;
    // The phrase shown for the round, whichever side held the winning hand.
    std::string_view phrase;
};

// One achievement: its texts, its multiplier bonus and the theme it unlocks.
struct Achievement {
    // Picture file name; the same in every row and read by nothing.
    std::string_view picture;
    // Title shown in the home screen's carousel.
    std::string_view title;
    // Two-line description, the lines separated by "\n".
    std::string_view description;
    // Tier, 1 to 4.
    int tier;
    // Added to the score multiplier while the achievement is held.
    double bonus;
    // Theme unlocked (2 to THEME_COUNT); 0 for none.
    int theme;
};

// The colours of a round's outcome word in a theme, and of the band it stands on.
struct OutcomeColours {
    std::uint32_t won;
    std::uint32_t lost;
    std::uint32_t draw;
    std::uint32_t band;
};

// A line of text over the play screen, in stage units, with its font size; a plated one stands on
// the theme's plate picture, where the background is not dark enough for white text.
struct TextBand {
    float x;
    float y;
    float width;
    float height;
    float size;
    bool plated;
};

// Where the computer opponent's picture stands in a theme: its offset from the top left corner of
// the opponent's photo frame and its side, in stage units.
struct OpponentPicture {
    float dx;
    float dy;
    float side;
};

// What the game itself draws in a theme's style, beside the theme's pictures and layout rows.
struct Theme {
    // What its home button says unlocks it while locked ("LEVEL 25"); empty for the one always
    // open.
    std::string_view lockLabel;
    // The outcome word's colours.
    OutcomeColours outcome;
    // The outcome's band over the two wins counters: how much wider than both it is, and its
    // height.
    float outcomeWiden;
    float outcomeHeight;
    // Where the computer opponent's picture stands.
    OpponentPicture opponentPicture;
    // Where a rival's line stands.
    TextBand rivalLine;
};

// The fixed data and pure rules of the game: hands, outcomes, achievements and the play layout.
// The counts, the achievement indexes and the rows of the theme and achievement tables are
// generated from assets/themes.toml.
class Fixo : public FixoTables {
  public:
    Fixo() = delete;

    // Hand codes as text.
    static constexpr std::string_view HAND_ROCK = "100";
    static constexpr std::string_view HAND_PAPER = "101";
    static constexpr std::string_view HAND_SCISSORS = "102";
    static constexpr std::string_view HAND_LIZARD = "103";
    static constexpr std::string_view HAND_SPOCK = "104";

    // The five hands in code order.
    static constexpr std::array<Hand, 5> hands{{
        {HAND_ROCK, 100, "Rock"},
        {HAND_PAPER, 101, "Paper"},
        {HAND_SCISSORS, 102, "Scissor"},
        {HAND_LIZARD, 103, "Lizard"},
        {HAND_SPOCK, 104, "Spock"},
    }};

    // Game modes of the play screen.
    static constexpr int OFFLINE = 0;
    static constexpr int ONLINE = 1;

    // Stage sizes, the same as ZorConst's.
    static constexpr int widthReal = ZorConst::STAGE_WIDTH;
    static constexpr int heightReal = ZorConst::STAGE_HEIGHT;
    static constexpr int widthUtil = ZorConst::UTIL_WIDTH;

    // The ten pairs in which the first hand beats the second.
    static const std::array<WinRule, 10> winTable;
    // The phrase of equal hands and of pairs outside the win table.
    static constexpr std::string_view DRAW = "draw";

    // The achievements in identity order (the indexes Fixo::ACHIV_LOGIN to ACHIV_FRIEND25).
    static const std::array<Achievement, ACHIV_COUNT> achivs;

    // Column names of the layout table, by column index.
    static constexpr std::array<std::string_view, 8> nomeAtributo{
        "nome", "x", "y", "width", "height", "font name", "font color", "font size"};
    // Column indexes of the layout table.
    static constexpr int COLUMN_NOME = 0;
    static constexpr int COLUMN_X = 1;
    static constexpr int COLUMN_Y = 2;
    static constexpr int COLUMN_WIDTH = 3;
    static constexpr int COLUMN_HEIGHT = 4;
    static constexpr int COLUMN_FONT_NAME = 5;
    static constexpr int COLUMN_FONT_COLOR = 6;
    static constexpr int COLUMN_FONT_SIZE = 7;

    // The play screen's themes, 1 to THEME_COUNT: theme n is themes[n - 1].
    static const std::array<Theme, THEME_COUNT> themes;
    // Layout rows of the play screen: LAYOUT_ELEMENTS_PER_THEME elements per theme.
    static const std::array<LayoutRow, THEME_COUNT * LAYOUT_ELEMENTS_PER_THEME> layoutViewPlay;

    // Whether the player's hand hp beats the opponent's hand ho; false for anything else.
    static bool checkIfWin(int hp, int ho);
    // The same for hand codes given as text ("100" to "104").
    static bool checkIfWin(std::string_view hp, std::string_view ho);
    // The phrase of the pair in either order; "draw" for equal hands and unknown pairs.
    static std::string_view fraseWinner(int hp, int ho);
    // The same for hand codes given as text.
    static std::string_view fraseWinner(std::string_view hp, std::string_view ho);

    // The number of a hand code text ("102" gives 102); nothing when the text is no hand code.
    static std::optional<int> handNumber(std::string_view code);
    // The picture word of a hand ("Rock" for 100); empty when the code is no hand.
    static std::string_view pictureWord(int code);

    // The multiplier bonus of achievement n; 0 for an index outside the table.
    static double getMultiFromAchiv(int n);
    // Picture name of achievement n: "ach" and n + 1 in two digits, "Off" appended while locked.
    static std::string achivPictureName(int n, bool held);

    // The number in column atributo of the first row named elemento; 0 when there is none.
    // A text cell gives its numeric reading ("0xFFFFFF" reads as 16777215), or 0.
    static double layoutFor(std::string_view elemento, int atributo);
    // The same lookup giving the cell as text (numbers in their shortest decimal form);
    // nothing when no row has that name.
    static std::optional<std::string> strlayoutFor(std::string_view elemento, int atributo);
    // The first row named elemento; nullptr when there is none.
    static const LayoutRow* layoutRow(std::string_view elemento);
};

}  // namespace zor
