/*
 * Checks the constant tables behind Fixo without starting a game: the rows that place the play
 * screen's elements in each theme, the lookups that read those rows, and the achievements with
 * their bonuses, themes and texts. The expected row names are built from one element list and a
 * theme number, so a single list covers the whole layout table. The other layout tests go through
 * lookups by name and compare chosen cells with literal values. No state is shared between the
 * tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "game/Fixo.h"

namespace {

using zor::Fixo;
using zor::LayoutRow;

// The play screen's elements in table order; the marked ones have no picture of their name.
struct Element {
    std::string name;
    // Chooses the "_bg0" prefix over "bg0". It is kept apart from the text flag because FotoP1 and
    // FotoP2 take the underscore without being texts.
    bool underscore;
    bool text;
};
// The order here is itself under test: an element's place in this list is its offset inside a
// theme's block of rows. An element added to the layout must be added here at the same place, in
// step with LAYOUT_ELEMENTS_PER_THEME.
const std::vector<Element> elements = {
    {"Exp", false, false},         {"FotoP1", true, false},      {"NomeP1", true, true},
    {"ScoreP1", true, true},       {"FotoP2", true, false},      {"NomeP2", true, true},
    {"ScoreP2", true, true},       {"WinsP1", true, true},       {"WinsP2", true, true},
    {"ScoreMult", true, true},     {"HandP1", false, false},     {"HandP2", false, false},
    {"BtRock", false, false},      {"BtPaper", false, false},    {"BtScissor", false, false},
    {"BtLizard", false, false},    {"BtSpock", false, false},    {"Result", true, true},
    {"PvpTimer", true, true},      {"BtExit", false, false},     {"BtPvp", false, false},
    {"Trip", false, false},        {"HandRock", false, false},   {"HandPaper", false, false},
    {"HandScissor", false, false}, {"HandLizard", false, false}, {"HandSpock", false, false},
};

// Theme 2 with NomeP1 gives "_bg02NomeP1", and theme 2 with Exp gives "bg02Exp". The zero is part
// of the prefix, so the names have two digits only for themes 1 to 9.
std::string rowName(int theme, const Element& element) {
    return (element.underscore ? "_bg0" : "bg0") + std::to_string(theme) + element.name;
}

TEST(FixoLayout, EveryThemeHoldsItsElementsInOrder) {
    // Both sizes are asserted before the loop because the rows below are reached by a computed
    // index; with a shorter table that index would run past the end.
    ASSERT_EQ(elements.size(), static_cast<std::size_t>(Fixo::LAYOUT_ELEMENTS_PER_THEME));
    ASSERT_EQ(Fixo::layoutViewPlay.size(), Fixo::THEME_COUNT * elements.size());
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Themes count from 1 and lie one after another. With 27 elements, theme 3 and i = 2
            // give row 2 * 27 + 2 = 56, which must be "_bg03NomeP1".
            const LayoutRow& row = Fixo::layoutViewPlay[(theme - 1) * elements.size() + i];
            const Element& element = elements[i];
            SCOPED_TRACE(rowName(theme, element));
            EXPECT_EQ(row.nome, rowName(theme, element));
            EXPECT_EQ(row.isText(), element.text);
            if (element.text) {
                EXPECT_EQ(row.fontName, "Audiowide");
                EXPECT_EQ(row.fontColor, "0xFFFFFF");
                EXPECT_GT(row.fontSize, 0);
            } else {
                // The field of a row without text is an empty string, yet the same column read
                // through cell() gives the number 0, as CellsByColumnName shows.
                EXPECT_EQ(row.fontColor, "");
                EXPECT_EQ(row.fontSize, 0);
            }
            EXPECT_GT(row.width, 0);
            EXPECT_GT(row.height, 0);
        }
    }
}

TEST(FixoLayout, PictureSizeRowsStandAtTheOrigin) {
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        const LayoutRow* trip = Fixo::layoutRow("bg0" + std::to_string(theme) + "Trip");
        ASSERT_NE(trip, nullptr);
        EXPECT_EQ(trip->x, 0);
        EXPECT_EQ(trip->y, 0);
        EXPECT_EQ(trip->width, 1000);
        EXPECT_EQ(trip->height, 1280);
        // The hand pictures are drawn as large as the places they are shown in.
        const LayoutRow* place = Fixo::layoutRow("bg0" + std::to_string(theme) + "HandP1");
        ASSERT_NE(place, nullptr);
        // Taken anew in each theme, so themes may differ in hand size as long as the place is
        // square and the five pictures match it.
        const double side = place->width;
        EXPECT_EQ(place->height, side);
        for (const zor::Hand& hand : Fixo::hands) {
            // The word from the hand table completes the row name, so a changed pictureWord fails
            // here even when the layout table is untouched.
            const std::string name =
                "bg0" + std::to_string(theme) + "Hand" + std::string(hand.pictureWord);
            const LayoutRow* row = Fixo::layoutRow(name);
            ASSERT_NE(row, nullptr) << name;
            EXPECT_EQ(row->x, 0) << name;
            EXPECT_EQ(row->y, 0) << name;
            EXPECT_EQ(row->width, side) << name;
            EXPECT_EQ(row->height, side) << name;
        }
    }
}

// A sample from all four themes, of both texts and pictures. The doubles are compared exactly, so
// a value must be written here with the same digits as in the table.
TEST(FixoLayout, RowsKeepTheirValues) {
    struct Case {
        const char* name;
        double x, y, width, height, fontSize;
    };
    const Case cases[] = {
        {"bg01Exp", 177.872, 23.5, 644, 18, 0},
        {"_bg01NomeP1", 275.872, 90, 207, 40, 20},
        {"_bg02WinsP1", 403.372, 547, 100, 40, 30},
        {"_bg02ScoreMult", 462.872, 123.5, 80, 95, 22},
        {"bg02HandP1", 239.372, 208.869, 200, 200, 0},
        {"_bg03Result", 239.872, 712.5, 519, 41, 30},
        {"bg03BtExit", 106.957, 547.415, 280.551, 134.553, 0},
        {"bg03HandP2", 522.574, 286.5, 200, 200, 0},
        {"_bg04WinsP2", 556.872, 252.5, 99, 39, 30},
        {"bg04BtSpock", 464.372, 677, 73, 120, 0},
        {"bg04BtPvp", 581.246, 1098, 130.669, 97.008, 0},
        {"_bg04PvpTimer", 447.372, 1111, 100, 60, 30},
    };
    for (const Case& c : cases) {
        const LayoutRow* row = Fixo::layoutRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->x, c.x) << c.name;
        EXPECT_EQ(row->y, c.y) << c.name;
        EXPECT_EQ(row->width, c.width) << c.name;
        EXPECT_EQ(row->height, c.height) << c.name;
        EXPECT_EQ(row->fontSize, c.fontSize) << c.name;
    }
}

// The numeric lookup answers 0 for an unknown name, a column outside the row and a text that is no
// number. A caller therefore can't tell a failed lookup from a cell that really holds 0.
TEST(FixoLayout, NumberLookup) {
    struct Case {
        const char* name;
        int column;
        double expected;
    };
    const Case cases[] = {
        {"bg02Exp", 3, 613.368},
        {"_bg04Result", Fixo::COLUMN_FONT_SIZE, 28},
        {"_bg01NomeP1", Fixo::COLUMN_X, 275.872},
        // The font colour reads as the colour number.
        {"_bg01NomeP1", Fixo::COLUMN_FONT_COLOR, 0xFFFFFF},
        // Texts that are no number, and the zero font columns of other elements.
        {"_bg01NomeP1", Fixo::COLUMN_FONT_NAME, 0},
        {"bg01BtRock", Fixo::COLUMN_NOME, 0},
        {"bg01BtRock", Fixo::COLUMN_FONT_NAME, 0},
        // Names match whole and exactly.
        {"bg0Exp", 3, 0},
        {"bg01exp", 3, 0},
        {"bg01Ex", 3, 0},
        {"", 1, 0},
        // Columns outside the row.
        {"bg01Exp", 8, 0},
        {"bg01Exp", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixo::layoutFor(c.name, c.column), c.expected)
            << c.name << " column " << c.column;
    }
}

// Unlike the numeric lookup, this one gives nullopt for a missing row or column, so a real zero
// ("0") stays distinct from a failure. Numbers come back without padding: "1280", not "1280.0".
// The colour keeps its written form "0xFFFFFF", where layoutFor gives 16777215.
TEST(FixoLayout, TextLookup) {
    struct Case {
        const char* name;
        int column;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"_bg03NomeP1", 5, "Audiowide"},
        {"_bg03NomeP1", Fixo::COLUMN_FONT_COLOR, "0xFFFFFF"},
        {"_bg03NomeP1", Fixo::COLUMN_NOME, "_bg03NomeP1"},
        {"bg02Exp", Fixo::COLUMN_X, "191.153"},
        {"bg01Trip", Fixo::COLUMN_HEIGHT, "1280"},
        {"_bg01WinsP1", Fixo::COLUMN_FONT_SIZE, "30"},
        {"bg01BtRock", Fixo::COLUMN_FONT_NAME, "0"},
        {"bg01Trip", Fixo::COLUMN_X, "0"},
        {"notARow", 1, std::nullopt},
        {"bg01Exp", 8, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixo::strlayoutFor(c.name, c.column), c.expected)
            << c.name << " column " << c.column;
    }
}

TEST(FixoLayout, CellsByColumnName) {
    const LayoutRow* row = Fixo::layoutRow("_bg02NomeP2");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Fixo::nomeAtributo[Fixo::COLUMN_FONT_NAME], "font name");
    EXPECT_EQ(row->cell(Fixo::COLUMN_FONT_NAME), zor::LayoutCell{std::string_view("Audiowide")});
    EXPECT_EQ(row->cell(Fixo::COLUMN_Y), zor::LayoutCell{60.0});
    EXPECT_EQ(Fixo::layoutRow("bg02BtPvp")->cell(Fixo::COLUMN_FONT_COLOR), zor::LayoutCell{0.0});
    // The number of column names is one past the last valid column, so this probes the upper edge
    // and follows along if a column is added.
    EXPECT_EQ(row->cell(static_cast<int>(Fixo::nomeAtributo.size())), std::nullopt);
}

TEST(FixoAchievements, BonusesAndTheirLimits) {
    EXPECT_DOUBLE_EQ(Fixo::getMultiFromAchiv(1), 0.1);
    EXPECT_DOUBLE_EQ(Fixo::getMultiFromAchiv(16), 0);
    EXPECT_DOUBLE_EQ(Fixo::getMultiFromAchiv(Fixo::ACHIV_FLUSH), 0.25);
    // Indexes on either side of the table give no bonus instead of reading outside it.
    EXPECT_DOUBLE_EQ(Fixo::getMultiFromAchiv(-1), 0);
    EXPECT_DOUBLE_EQ(Fixo::getMultiFromAchiv(17), 0);

    // The sum starts at 1, the multiplier before any bonus: all bonuses add 2.15, and without the
    // 0.25 of ACHIV_FLUSH 1.9 remains, hence 2.9. A tolerance is needed because fractions such as
    // 0.1 are not exact in binary and the error grows with the additions.
    double everything = 1;
    for (int i = 0; i < static_cast<int>(Fixo::achivs.size()); ++i) {
        everything += Fixo::getMultiFromAchiv(i);
    }
    EXPECT_NEAR(everything, 3.15, 1e-9);
    EXPECT_NEAR(everything - Fixo::getMultiFromAchiv(Fixo::ACHIV_FLUSH), 2.9, 1e-9);
}

TEST(FixoAchievements, ThemesUnlockedByTheirRows) {
    EXPECT_EQ(Fixo::achivs[Fixo::ACHIV_FRIEND25].theme, 2);
    EXPECT_EQ(Fixo::achivs[Fixo::ACHIV_LVL25].theme, 3);
    EXPECT_EQ(Fixo::achivs[Fixo::ACHIV_1HOUR].theme, 4);
    // The first theme is always open; every other one is unlocked by one achievement, which
    // gives no bonus of its own, and its locked button says what that takes.
    std::vector<int> unlockers(Fixo::THEME_COUNT + 1, 0);
    for (int i = 0; i < static_cast<int>(Fixo::achivs.size()); ++i) {
        const zor::Achievement& row = Fixo::achivs[i];
        if (row.theme != 0) {
            // The range is asserted before the theme number is used as an index into unlockers,
            // which has one slot more than there are themes so that theme 4 counts in slot 4.
            ASSERT_GE(row.theme, 2) << i;
            ASSERT_LE(row.theme, Fixo::THEME_COUNT) << i;
            ++unlockers[row.theme];
            EXPECT_EQ(row.bonus, 0) << i;
        }
        EXPECT_EQ(row.picture, "imagem.png");
        EXPECT_GE(row.tier, 1);
        EXPECT_LE(row.tier, 4);
    }
    EXPECT_TRUE(Fixo::themes[0].lockLabel.empty());
    for (int theme = 2; theme <= Fixo::THEME_COUNT; ++theme) {
        // Exactly one: 0 would leave the theme without an achievement to open it, and 2 would mean
        // that two rows claim it.
        EXPECT_EQ(unlockers[theme], 1) << theme;
        EXPECT_FALSE(Fixo::themes[theme - 1].lockLabel.empty()) << theme;
    }
}

// Compared character for character, spaces and line breaks included, so even a change of spacing
// in the table must be repeated here.
TEST(FixoAchievements, TextsStandAsWritten) {
    struct Case {
        int index;
        std::string_view title;
        std::string_view description;
    };
    const Case cases[] = {
        {Fixo::ACHIV_LOGIN, "Let's play!", "Signin on Facebook \n + 0.1 to SM"},
        {Fixo::ACHIV_LVL5, "Don't call me Newbie!", "Reach total level 5 \n 0.15 to SM"},
        {Fixo::ACHIV_LVL125, "Yeah! I'm The Master!", "Reach total level 125 \n + 0.2  to SM"},
        {Fixo::ACHIV_ROCK, "The Thing", "Win 75 times with stone \n + 0.15 to SM"},
        {Fixo::ACHIV_1HOUR, "I can not stop playing", "Play 1 hour \n unlock's trip 04"},
        {Fixo::ACHIV_FRIEND25, "Super-Star!", "Has 25 friends playing \n + unlock's trip 02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fixo::achivs[c.index].title, c.title);
        EXPECT_EQ(Fixo::achivs[c.index].description, c.description);
    }
    // The break between the task and its reward has a space on both sides in all the rows, not
    // just in the ones sampled above.
    for (const zor::Achievement& row : Fixo::achivs) {
        EXPECT_NE(row.description.find(" \n "), std::string_view::npos) << row.title;
    }
}

// Indexes count from 0 but pictures from 1, padded to two digits: index 0 is "ach01". The flag
// false adds "Off".
TEST(FixoAchievements, PictureNames) {
    EXPECT_EQ(Fixo::achivPictureName(0, true), "ach01");
    EXPECT_EQ(Fixo::achivPictureName(0, false), "ach01Off");
    EXPECT_EQ(Fixo::achivPictureName(Fixo::ACHIV_FRIEND25, false), "ach17Off");
}

}  // namespace
