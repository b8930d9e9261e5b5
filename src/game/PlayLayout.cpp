/*
 * Builds a row name from the stored theme and an element, then reads that row from Fixo's layout
 * table. The numeric readers and boxes drop fractions.
 */
#include "game/PlayLayout.h"

#include <cmath>

#include "game/Fixo.h"

namespace zor {

namespace {

// Cuts towards zero, so 177.872 becomes 177 and is not rounded to 178.
int whole(double value) {
    return static_cast<int>(std::trunc(value));
}

// Looks the row up once per column; an unknown name gives a box of four zeros.
PlayBox boxOf(const std::string& row) {
    return {whole(Fixo::layoutFor(row, Fixo::COLUMN_X)),
            whole(Fixo::layoutFor(row, Fixo::COLUMN_Y)),
            whole(Fixo::layoutFor(row, Fixo::COLUMN_WIDTH)),
            whole(Fixo::layoutFor(row, Fixo::COLUMN_HEIGHT))};
}

}  // namespace

// Keeps theme_ a single digit that has rows: 0 or 5 becomes 1.
PlayLayout::PlayLayout(int theme) : theme_(theme >= 1 && theme <= Fixo::THEME_COUNT ? theme : 1) {}

std::string PlayLayout::elemFix(std::string_view element) const {
    return "bg0" + std::to_string(theme_) + std::string(element);
}

std::string PlayLayout::elemVir(std::string_view element) const {
    return "_" + elemFix(element);
}

int PlayLayout::layFix(std::string_view element, int column) const {
    return whole(Fixo::layoutFor(elemFix(element), column));
}

int PlayLayout::layVir(std::string_view element, int column) const {
    return whole(Fixo::layoutFor(elemVir(element), column));
}

// Keeps the fraction that layVir cuts: "275.872" against 275.
std::optional<std::string> PlayLayout::layVirstr(std::string_view element, int column) const {
    return Fixo::strlayoutFor(elemVir(element), column);
}

PlayBox PlayLayout::fixBox(std::string_view element) const {
    return boxOf(elemFix(element));
}

PlayBox PlayLayout::virBox(std::string_view element) const {
    return boxOf(elemVir(element));
}

}  // namespace zor
