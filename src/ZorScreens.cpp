#include "ZorScreens.h"

#include "ZorProfile.h"
#include "game/ViewAbout.h"
#include "game/ViewHelp.h"
#include "game/ViewHome.h"
#include "game/ViewPlay.h"

namespace zor {

namespace {

template <typename ScreenType>
std::shared_ptr<platform::display::DisplayObject> make() {
    return std::make_shared<ScreenType>();
}

}  // namespace

std::span<const ScreenRow> screenTable() {
    static const std::vector<ScreenRow> rows = {
        {ScreenKind::Home, ScreenLayer::Active, {ViewPlay::CLOSE}, make<ViewHome>},
        {ScreenKind::Play, ScreenLayer::Active, {ViewHome::PLAYGAME}, make<ViewPlay>},
        {ScreenKind::About,
         ScreenLayer::Overlay,
         {ViewHome::ABOUT, ViewAbout::CLOSE},
         make<ViewAbout>},
        {ScreenKind::Help, ScreenLayer::Overlay, {ViewHome::HELP, ViewHelp::CLOSE}, make<ViewHelp>},
    };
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
