#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zor {

// Where an element of the play screen sits in one theme, in whole stage units.
struct PlayBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The play screen's view of the layout table for one theme. Elements with a picture of their own
// ("bg01BtRock") are looked up as they are named; the others (text fields, photo frames) under the
// "_" prefix ("_bg01NomeP1"). Numbers are cut to whole units, the fraction dropped.
class PlayLayout {
  public:
    // Themes outside 1..4 fall back to theme 1, so that a damaged profile still gets a screen.
    explicit PlayLayout(int theme);

    int theme() const { return theme_; }

    // "bg0", the theme digit and the element: the picture's name and the row of an element that
    // has a picture.
    std::string elemFix(std::string_view element) const;
    // "_bg0", the theme digit and the element: the row of an element without a picture.
    std::string elemVir(std::string_view element) const;
    // A column of elemFix's or elemVir's row, cut to a whole number; 0 when there is no such row.
    int layFix(std::string_view element, int column) const;
    int layVir(std::string_view element, int column) const;
    // A column of elemVir's row as text; nothing when there is no such row.
    std::optional<std::string> layVirstr(std::string_view element, int column) const;

    // Columns 1 to 4 of the rows.
    PlayBox fixBox(std::string_view element) const;
    PlayBox virBox(std::string_view element) const;

  private:
    int theme_;
};

}  // namespace zor
