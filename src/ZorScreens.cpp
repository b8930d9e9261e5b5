/*
 * Holds the table that ties a screen kind to its layer, its trigger events and the function that
 * makes it. The table is built on first use and kept for the life of the program, so spans and row
 * pointers handed out stay valid. It also gathers the picture names needed for the first frame,
 * which depend on the profile's score.
 */
#include "ZorScreens.h"

#include "ZorProfile.h"
#include "game/ViewAbout.h"
#include "game/ViewHelp.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"

namespace zor {

namespace {

// Gives the constructors one common function type, which the plain function pointer in ScreenRow
// needs.
template <typename ScreenType>
std::shared_ptr<platform::display::DisplayObject> make() {
    return std::make_shared<ScreenType>();
}

}  // namespace

std::span<const ScreenRow> screenTable() {
    using enum ScreenKind;
    using enum ScreenLayer;
    // clang-format off
    static const std::vector<ScreenRow> rows = {
        // kind  layer    the events that show it               the screen
        {Home,   Active,  {ViewPlay::CLOSE},                    make<ViewHome>},
        {Play,   Active,  {ViewHome::PLAYGAME},                 make<ViewPlay>},
        {About,  Overlay, {ViewHome::ABOUT, ViewAbout::CLOSE},  make<ViewAbout>},
        {Help,   Overlay, {ViewHome::HELP, ViewHelp::CLOSE},    make<ViewHelp>},
    };
    // clang-format on
    return rows;
}

const ScreenRow* findScreenRow(ScreenKind kind) {
    for (const ScreenRow& row : screenTable()) {
        if (row.kind == kind) {
            return &row;
        }
    }
    return nullptr;
}

std::vector<std::string> firstScreenPictures(const ZorProfile* profile) {
    // No profile counts like a score of 0. Help names come first, and a name in both lists stays
    // twice.
    std::vector<std::string> names;
    if (profile == nullptr || profile->data().score == 0) {
        names = ViewHelp::pictureNames();  // the first-run help opens above the home screen
    }
    for (std::string& name : ViewHome::pictureNames(profile)) {
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace zor
