/*
 * Builds the home screen in its constructor and fills it in updateCanvasHome(), which runs when
 * the screen is shown and again after a sign-in. The profile decides the locked themes, the chosen
 * theme and the carousel's opening cell; the connection decides which leaderboard is asked for.
 * Scores arrive through callbacks that replace a notice row with sorted rows. Those callbacks may
 * outlive the screen, so they hold a weak reference to `alive_` and check it before touching
 * members.
 */
#include "game/ViewHome.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ProfileRecord.h"
#include "ZorAudioPlayer.h"
#include "ZorProfile.h"
#include "ZorRoot.h"
#include "game/Fixo.h"
#include "game/ScoreText.h"
#include "game/rivals/RivalsSwitch.h"
#include "platform/controls/ScrollList.h"
#include "platform/display/AssetManager.h"
#include "platform/display/Quad.h"
#include "platform/runtime/Log.h"
#include "utils/HueAnimation.h"
#include "utils/ZorImageLoaderCache.h"

namespace zor {

using namespace platform::display;
using platform::controls::ListItem;
using platform::controls::ScrollList;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The places on the home background: the leaderboard panel at the top, the theme strip in the
// middle, the achievements panel at the bottom.
constexpr float kLoginX = 290, kLoginY = 200, kLoginW = 420, kLoginH = 90;
constexpr float kTabY = 300, kTabW = 240, kTabH = 70;
constexpr float kScoresW = 449, kScoresH = 230, kScoresY = 382;
constexpr float kRowW = 449, kRowH = 70;
// Rows stand at a third of the list's height, so that every resting place shows whole rows.
constexpr float kRowPitch = kScoresH / ViewHome::SCORE_ROWS_IN_VIEW;
constexpr float kThemeSize = 140, kThemeGap = 30, kThemeY = 757;
constexpr float kPlayX = 330, kPlayY = 918, kPlayW = 340, kPlayH = 122;
// The rivals switch, right of Play: the choice of what Play starts stands beside it.
constexpr float kRivalsX = 690, kRivalsY = 934, kRivalsW = 230, kRivalsH = 90;
constexpr float kAchivsTitleY = 1046, kAchivsY = 1092, kAchivsDescY = 1190;

// Theme pictures are named with two digits, so 3 gives "03" and 12 gives "12". Numbers are
// expected to be positive.
std::string twoDigits(int number) {
    return (number < 10 ? "0" : "") + std::to_string(number);
}

}  // namespace

ViewHome::ViewHome() {
    if (AssetManager* assets = ZorRoot::assets()) {
        assets->playSound("transition");
    }
    if (ZorAudioPlayer* player = ZorRoot::audioPlayer()) {
        player->playSoundByName("a/mh/m0.mp3", 9999);
    }
    imgBg_ = addPicture("bgMenu", 0, 0, 1000, 1280);
    hue_ = std::make_unique<HueAnimation>(imgBg_, 0);

    buildLeaderboard();

    btnPlay_ = addButton("btPlay", "btPlay", kPlayX, kPlayY, kPlayW, kPlayH);
    btnPlay_->addEventListener(Event::Triggered, [this](Event&) { send(PLAYGAME); });
    btnRivals_ = addButton("btRivals", rivals::RivalsSwitch::isOn() ? "btRivalsOn" : "btRivalsOff",
                           kRivalsX, kRivalsY, kRivalsW, kRivalsH);
    btnRivals_->addEventListener(Event::Triggered, [this](Event&) { onBtnRivals(); });
    // updateCanvasHome() indexes `btnThemes_` and fills the lists, so the themes, leaderboard and
    // carousel must all be built here, before the screen is shown.
    buildThemes();

    buildCarousel();
    auto about = addButton("btInfo", "btInfo", 880, 20, 100, 100);
    about->addEventListener(Event::Triggered, [this](Event&) {
        Log::debug("ViewHome - onBtnAbout");
        send(ABOUT);
    });
    auto help = addButton("btHelp", "btHelp", 20, 20, 100, 100);
    help->addEventListener(Event::Triggered, [this](Event&) { send(HELP); });
}

// Defined here and not in the header because `hue_` is a unique_ptr to a type the header only
// forward declares, and deleting it needs the full definition.
ViewHome::~ViewHome() {
    *alive_ = false;
}

void ViewHome::buildLeaderboard() {
    btnLogin_ = addButton("btLogin", "btLogin", kLoginX, kLoginY, kLoginW, kLoginH);
    btnLogin_->addEventListener(Event::Triggered, [this](Event&) { onBtnLogin(); });
    // The text takes the same rectangle as the sign-in button and stays empty until showSignedIn()
    // hides the button and writes the name there.
    txfLogin_ = addText(kLoginX, kLoginY, kLoginW, kLoginH, 36);

    // Two tabs of 240 with 10 between them take 490, so the first starts at 255 and the second at
    // 505.
    const float tabsLeft = (1000 - 2 * kTabW - 10) / 2;
    btnScoreFriend_ =
        addButton("btnScoreFriend", "btFriendsSelected", tabsLeft, kTabY, kTabW, kTabH);
    btnScoreFriend_->addEventListener(Event::Triggered, [this](Event&) { onBtnLoadScoreFriend(); });
    btnScoreGlobal_ =
        addButton("btnScoreGlobal", "btGlobalEnabled", tabsLeft + kTabW + 10, kTabY, kTabW, kTabH);
    btnScoreGlobal_->addEventListener(Event::Triggered, [this](Event&) { onBtnLoadScoreGlobal(); });

    lstScores_ = addChild(std::make_shared<ScrollList>(kScoresW, kScoresH));
    lstScores_->setName("lstScores");
    lstScores_->setPosition((1000 - kScoresW) / 2, kScoresY);
    lstScores_->setCellSize(kRowW, kRowPitch);
    lstScores_->setElastic(true);
    // This must be the same field name the rows are added under in showScoresNotice() and
    // reloadListScores().
    lstScores_->setLabelField("linha");
}

std::vector<std::string> ViewHome::pictureNames(const ZorProfile* profile) {
    std::vector<std::string> names = {"bgMenu",          "btPlay",           "btInfo",
                                      "btHelp",          "btLogin",          "btFriendsSelected",
                                      "btGlobalEnabled", "btFriendsEnabled", "btGlobalSelected",
                                      "btLeft",          "btRight",          "btRivalsOff",
                                      "btRivalsOn"};
    // Both pictures of a theme are listed because checkThemaSelected() swaps between them while
    // the screen is up.
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        names.push_back("bt" + twoDigits(theme) + "Enabled");
        names.push_back("bt" + twoDigits(theme) + "Selected");
    }
    // Achievements count from 0 here, unlike the carousel cells, which count from 1. Only the
    // picture for the current state is listed, and without a profile that is the one for an
    // achievement not held.
    for (int i = 0; i < LAST_ACHIV_CELL; ++i) {
        names.push_back(Fixo::achivPictureName(i, profile && profile->data().achivsConq[i]));
    }
    return names;
}

void ViewHome::buildThemes() {
    // n buttons take n * 140 + (n - 1) * 30, so a row of five would be 820 wide and start at 90.
    const float left =
        (1000 - Fixo::THEME_COUNT * kThemeSize - (Fixo::THEME_COUNT - 1) * kThemeGap) / 2;
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        const std::string picture = "bt" + twoDigits(theme) + (theme == 1 ? "Selected" : "Enabled");
        // onThemeChosen() reads the theme number back from this name, so the form "t" plus number
        // must stay in step with it.
        auto button = addButton("t" + std::to_string(theme), picture,
                                left + (theme - 1) * (kThemeSize + kThemeGap), kThemeY, kThemeSize,
                                kThemeSize);
        // A raw pointer is captured because a shared one would make the button own a listener that
        // owns the button, and neither would be freed. The listener belongs to the button, so the
        // pointer is valid when it runs.
        button->addEventListener(Event::Triggered,
                                 [this, raw = button.get()](Event&) { onThemeChosen(*raw); });
        btnThemes_.push_back(button);
    }
}

void ViewHome::buildCarousel() {
    lstAchivs_ = addChild(std::make_shared<ScrollList>(LST_ACHIVS_WIDTH, LST_ACHIVS_HEIGHT,
                                                       ScrollList::Direction::Horizontal));
    lstAchivs_->setName("lstAchivs");
    lstAchivs_->setPosition((1000 - LST_ACHIVS_WIDTH) / 2, kAchivsY);
    lstAchivs_->setCellSize(CELL_WIDTH, LST_ACHIVS_HEIGHT);
    lstAchivs_->setElastic(true);
    lstAchivs_->addEventListener(Event::ScrollComplete,
                                 [this](Event&) { onAchivsScrollComplete(); });

    txfAchivsNome_ = addText(152, kAchivsTitleY, 696, 48, 29);
    txfAchivsDesc_ = addText(152, kAchivsDescY, 696, 84, 29);

    const float arrowsY = kAchivsY;
    auto left = addButton("btLeft", "btLeft", lstAchivs_->x() - 80, arrowsY, 70, 95);
    // Both arrows test the bound before they move the index, which keeps it inside the range
    // goToIndexInLstAchivs() needs for its array access. The index changes at once and not when
    // the scroll ends, so two quick presses move two cells.
    left->addEventListener(Event::Triggered, [this](Event&) {
        if (lastLstAchivsIndex_ > FIRST_ACHIV_CELL) {
            --lastLstAchivsIndex_;
            goToIndexInLstAchivs();
        }
    });
    auto right =
        addButton("btRight", "btRight", lstAchivs_->x() + LST_ACHIVS_WIDTH + 10, arrowsY, 70, 95);
    right->addEventListener(Event::Triggered, [this](Event&) {
        if (lastLstAchivsIndex_ < LAST_ACHIV_CELL) {
            ++lastLstAchivsIndex_;
            goToIndexInLstAchivs();
        }
    });
}

void ViewHome::onBtnRivals() {
    const bool on = !rivals::RivalsSwitch::isOn();
    Log::debug(logLine("ViewHome - onBtnRivals(", on ? "on" : "off", ")"));
    // The picture changes only when the switch reports success, so the button does not show a
    // choice that was not accepted.
    if (rivals::RivalsSwitch::set(on)) {
        btnRivals_->setUpState(texture(on ? "btRivalsOn" : "btRivalsOff"));
    }
}

void ViewHome::onShown() {
    updateCanvasHome();
}

bool ViewHome::onKey(const std::string& key) {
    if (key == "Return" || key == "Keypad Enter") {
        press(*btnPlay_);
        return true;
    }
    return false;
}

// Safe to call repeatedly is a rule to keep here, since a sign-in runs it a second time on the
// same screen. A missing profile locks the themes from 2 up, and a missing connection leaves the
// score list as it is.
void ViewHome::updateCanvasHome() {
    ZorProfile* profile = ZorRoot::prof();
    if (profile && profile->data().score == 0) {
        send(HELP);  // the first-run help
    }
    // Theme 1 is skipped and so stays open. `temasLiberados` is indexed by the theme number
    // itself, while `btnThemes_` starts at 0, hence the minus one.
    for (int theme = 2; theme <= Fixo::THEME_COUNT; ++theme) {
        if (!profile || !profile->data().temasLiberados[theme]) {
            // The enabled state doubles as a record of whether the marks were drawn. Without this
            // test a second refresh would add another lock, band and label on top of the first
            // ones.
            if (btnThemes_[theme - 1]->enabled()) {
                markLockedTheme(theme);
            }
            btnThemes_[theme - 1]->setEnabled(false);
        }
    }
    ZorConnPF* conn = ZorRoot::conn();
    if (conn && conn->autenticado()) {
        // A screen built while signed in shows the name, not the button that signs in.
        showSignedIn();
        onBtnLoadScoreFriend();
    } else {
        // The global board is asked for first, so there is something to show while a known user is
        // being connected. When that succeeds, onVelloroQuickConnect() runs this refresh again,
        // and it takes the branch above once autenticado() is true.
        onBtnLoadScoreGlobal();
        if (conn && profile && profile->data().username != ProfileRecord::NO_USERNAME) {
            std::weak_ptr<bool> alive = alive_;
            conn->velloroQuickConnect([this, alive] {
                // lock() fails once the screen and its `alive_` are destroyed, so a late answer
                // stops here before it uses `this`.
                if (alive.lock()) {
                    onVelloroQuickConnect();
                }
            });
        }
    }
    checkThemaSelected();
    reloadListAchivs();
}

// A number outside 1 to THEME_COUNT gives an empty text instead of reading past the table.
std::string ViewHome::unlockCondition(int theme) {
    const bool known = theme >= 1 && theme <= Fixo::THEME_COUNT;
    return known ? std::string(Fixo::themes[static_cast<std::size_t>(theme - 1)].lockLabel) : "";
}

// Adds the marks as children of the screen, placed by the button's position: the lock is 42 in
// from the left, since (140 - 56) / 2 = 42, and the band ends 10 above the button's lower edge.
// They are not touchable, so they do not take touches meant for what lies beneath.
void ViewHome::markLockedTheme(int theme) {
    const Button& button = *btnThemes_[theme - 1];
    constexpr float kLockSide = 56;
    constexpr float kBandHeight = 34;
    auto lock = addPicture("icoLock", button.x() + (kThemeSize - kLockSide) / 2, button.y() + 22,
                           kLockSide, kLockSide);
    lock->setName("lock" + std::to_string(theme));
    lock->setTouchable(false);
    auto band = addChild(std::make_shared<Quad>(kThemeSize, kBandHeight, 0x000000));
    band->setAlpha(0.7f);
    band->setPosition(button.x(), button.y() + kThemeSize - kBandHeight - 10);
    band->setTouchable(false);
    auto condition =
        addText(button.x(), band->y(), kThemeSize, kBandHeight, 15, unlockCondition(theme));
    condition->setName("unlock" + std::to_string(theme));
    condition->setColor(0xffd95a);
    condition->setTouchable(false);
}

void ViewHome::onThemeChosen(const Button& button) {
    // Drops the leading "t", so "t3" becomes 3. std::stoi throws on a name without a number, so
    // only buttons made by buildThemes() may come here.
    const int theme = std::stoi(button.name().substr(1));
    if (ZorProfile* profile = ZorRoot::prof()) {
        profile->data().currentTema = theme;
        profile->saveData();
    }
    checkThemaSelected();
}

void ViewHome::checkThemaSelected() {
    // All buttons are reset first, so the earlier choice needs no tracking. A stored theme outside
    // the range then leaves none highlighted.
    for (int theme = 1; theme <= Fixo::THEME_COUNT; ++theme) {
        btnThemes_[theme - 1]->setUpState(texture("bt" + twoDigits(theme) + "Enabled"));
    }
    const ZorProfile* profile = ZorRoot::prof();
    const int current = profile ? profile->data().currentTema : 1;
    if (current >= 1 && current <= Fixo::THEME_COUNT) {
        btnThemes_[current - 1]->setUpState(texture("bt" + twoDigits(current) + "Selected"));
    }
}

// Rebuilds the carousel with LAST_ACHIV_CELL + 2 cells: achievement i - 1 sits in cell i, between
// the two spacers. It opens on the first achievement not yet held; with the first four held that
// is cell 5.
void ViewHome::reloadListAchivs() {
    const float ch = LST_ACHIVS_HEIGHT;
    const ZorProfile* profile = ZorRoot::prof();
    int first = -1;
    std::vector<ListItem> cells;
    for (int i = 0; i <= LAST_ACHIV_CELL + 1; ++i) {
        auto cell = std::make_shared<Sprite>();
        cell->setTouchable(false);
        if (i == 0 || i == LAST_ACHIV_CELL + 1) {
            // A spacer cell keeps the pitch that puts the first and last achievements in the
            // middle; it draws nothing, since a black square there reads as a missing picture.
            cell->setName("spacer");
        } else {
            const bool held = profile && profile->data().achivsConq[i - 1];
            auto picture = cell->addChild(
                std::make_shared<Image>(texture(Fixo::achivPictureName(i - 1, held))));
            // The name is that of the held picture in both states, so a cell can be found by one
            // name whether or not its achievement is held.
            picture->setName(Fixo::achivPictureName(i - 1, true));
            picture->setWidth(ch);
            picture->setHeight(ch);
            if (!held && first < 0) {
                first = i;
            }
        }
        cells.emplace_back("label", cell);
    }
    lstAchivs_->setItems(std::move(cells));
    // With every achievement held there is no locked cell: open on the first one.
    lastLstAchivsIndex_ = first > 0 ? first : FIRST_ACHIV_CELL;
    goToIndexInLstAchivs();
}

// Needs `lastLstAchivsIndex_` between FIRST_ACHIV_CELL and LAST_ACHIV_CELL, because it indexes the
// achievement table. Three cells are in view, so scrolling to the start of cell index - 1 puts the
// wanted one in the middle: cell 5 gives 4 * 120.67, about 482.7.
void ViewHome::goToIndexInLstAchivs() {
    lstAchivs_->scrollToPosition((lastLstAchivsIndex_ - 1) * CELL_WIDTH, 0.5);
    const Achievement& achievement = Fixo::achivs[lastLstAchivsIndex_ - 1];
    txfAchivsNome_->setText(std::string(achievement.title));
    txfAchivsDesc_->setText(std::string(achievement.description));
}

// The inverse of the position used in goToIndexInLstAchivs(), rounded to the nearest cell: 180 /
// 120.67 is about 1.49, which gives cell 2, while 190 gives cell 3. The result is not limited to
// real cells; the caller clamps it.
int ViewHome::cellAtRest(float scrollPosition) {
    return static_cast<int>(std::lround(scrollPosition / CELL_WIDTH)) + 1;
}

void ViewHome::onAchivsScrollComplete() {
    const int index =
        std::clamp(cellAtRest(lstAchivs_->scrollPosition()), FIRST_ACHIV_CELL, LAST_ACHIV_CELL);
    // The slack of half a unit absorbs float rounding, so a list already resting on its cell is
    // not sent scrolling again. A rest at 130 is nearest to cell 2 at 120.67, more than 9 away,
    // and is moved.
    const bool offCell = std::abs(lstAchivs_->scrollPosition() - (index - 1) * CELL_WIDTH) > 0.5f;
    // A rest between two cells snaps to the nearer one, also when that is the current cell.
    if (index != lastLstAchivsIndex_ || offCell) {
        lastLstAchivsIndex_ = index;
        goToIndexInLstAchivs();
    }
}

void ViewHome::onBtnLogin() {
    if (ZorConnPF* conn = ZorRoot::conn()) {
        std::weak_ptr<bool> alive = alive_;
        conn->velloroQuickConnect([this, alive] {
            if (alive.lock()) {
                onVelloroQuickConnect();
            }
        });
    }
}

// The profile's login check comes before the refresh, so that the refresh reads the profile after
// it. If the connection is signed in by then, the refresh also writes the name again, which picks
// up a change made by that check.
void ViewHome::onVelloroQuickConnect() {
    showSignedIn();
    if (ZorProfile* profile = ZorRoot::prof()) {
        profile->checkLoginOnFace();
    }
    updateCanvasHome();
}

void ViewHome::showSignedIn() {
    btnLogin_->setVisible(false);
    if (const ZorProfile* profile = ZorRoot::prof()) {
        txfLogin_->setText(profile->data().name);
    }
}

void ViewHome::onBtnLoadScoreFriend() {
    btnScoreFriend_->setUpState(texture("btFriendsSelected"));
    btnScoreGlobal_->setUpState(texture("btGlobalEnabled"));
    askForScores(true);
}

void ViewHome::onBtnLoadScoreGlobal() {
    btnScoreFriend_->setUpState(texture("btFriendsEnabled"));
    btnScoreGlobal_->setUpState(texture("btGlobalSelected"));
    askForScores(false);
}

// Starts one request and returns; the list is filled later by one of the two callbacks. Without a
// connection the tabs have already changed, but the rows stay as they were.
void ViewHome::askForScores(bool friends) {
    ZorConnPF* conn = ZorRoot::conn();
    if (!conn) {
        return;
    }
    // The rows of the other board must not stand under this tab while its answer is awaited.
    showScoresNotice(MSG_LOADING_SCORES);
    std::weak_ptr<bool> alive = alive_;
    auto show = [this, alive](const ZorConnPF::Rows& rows) {
        if (alive.lock()) {
            reloadListScores(rows);
        }
    };
    // A notice other than NoFriends is shown as a failure to load.
    auto notice = [this, alive](ZorConnPF::Notice notice) {
        if (alive.lock()) {
            showScoresNotice(notice == ZorConnPF::Notice::NoFriends ? MSG_NO_FRIENDS
                                                                    : MSG_CANNOT_LOAD);
        }
    };
    if (friends) {
        conn->listOfFacebookFriends(show, notice);
    } else {
        conn->listOfGlobalUsers(show, notice);
    }
}

void ViewHome::showScoresNotice(const std::string& text) {
    scoresNotice_ = text;
    auto line = std::make_shared<Sprite>();
    line->setName("row:notice");
    auto band = line->addChild(std::make_shared<Quad>(kRowW, kRowH - 4, 0x1a1030));
    band->setAlpha(0.7f);
    TextStyle style;
    style.size = 24;
    style.bold = true;
    auto label =
        line->addChild(std::make_shared<TextField>(kRowW, kRowH - 4, text, style, 0xFFFFFF));
    label->setName("notice");
    for (int i = 0; i < line->numChildren(); ++i) {
        line->getChildAt(i)->setTouchable(false);
    }
    std::vector<ListItem> items;
    items.emplace_back("linha", line);
    // The index must not keep pointing at a row of the board that was just replaced.
    ownRowIndex_ = 0;
    lstScores_->setItems(std::move(items));
    // Jumps to the top without animation, since the list may still be scrolled down to the
    // player's row from the board before.
    lstScores_->scrollToPosition(0, 0);
}

// Null rows leave the list and its notice untouched. Otherwise the sort works in place on the rows
// the caller passed, and rows with equal scores keep the order they came in.
void ViewHome::reloadListScores(const ZorConnPF::Rows& rows) {
    if (!rows) {
        return;
    }
    std::stable_sort(rows->begin(), rows->end(),
                     [](const auto& a, const auto& b) { return a.scoreValue() > b.scoreValue(); });
    const ZorProfile* profile = ZorRoot::prof();
    const std::string ownName = profile ? profile->data().name : "";
    std::vector<ListItem> items;
    ownRowIndex_ = 0;
    scoresNotice_.clear();
    for (size_t i = 0; i < rows->size(); ++i) {
        const LeaderboardRow& row = (*rows)[i];
        // The player is recognised by name alone. If several rows carry that name the lowest one
        // wins, and if none does the index stays 0 and the list opens at the top.
        if (row.name == ownName) {
            ownRowIndex_ = static_cast<int>(i);
        }
        items.emplace_back("linha", drawRow(row, static_cast<int>(i) + 1));
    }
    lstScores_->setItems(std::move(items));
    // The own row stands in the middle of the three in view where the list lets it; every
    // resting place is a whole number of rows, so no row is cut at the top.
    const int top = std::clamp(ownRowIndex_ - SCORE_ROWS_IN_VIEW / 2, 0,
                               std::max(0, lstScores_->numItems() - SCORE_ROWS_IN_VIEW));
    // With ten rows and the own row at index 6, `top` is 5 and rows 5 to 7 show. At index 9 the
    // clamp gives 7, the last place that fills the view. With fewer than three rows the upper
    // bound is held at 0, as std::clamp needs it not below the lower one.
    lstScores_->scrollToItem(top, 2.0);
}

// The picture has three sources: a texture named after the row for an npc, a loaded image when the
// photo text contains "://", and the placeholder texture otherwise. `rank` counts from 1, unlike
// the index in the sorted rows.
std::shared_ptr<DisplayObject> ViewHome::drawRow(const LeaderboardRow& row, int rank) const {
    auto line = std::make_shared<Sprite>();
    line->setName("row:" + row.name);
    auto band = line->addChild(std::make_shared<Quad>(kRowW, kRowH - 4, 0x1a1030));
    band->setName("band");
    band->setAlpha(0.7f);
    if (row.npc) {
        auto picture = line->addChild(std::make_shared<Image>(texture(row.name)));
        picture->setPosition(1, 1);
        picture->setWidth(68);
        picture->setHeight(68);
    } else if (row.foto && row.foto->find("://") != std::string::npos) {
        auto photo = line->addChild(std::make_shared<ZorImageLoaderCache>(68, 68));
        photo->setPosition(1, 1);
        photo->setSource(*row.foto);
    } else {
        // A profile that never signed in carries a placeholder, not an address.
        auto picture = line->addChild(std::make_shared<Image>(texture(ProfileRecord::NO_PHOTO)));
        picture->setName("noPhoto");
        picture->setPosition(1, 1);
        picture->setWidth(68);
        picture->setHeight(68);
    }
    // One line: the rank, the name, and the score against the right edge.
    constexpr float kTextTop = 0, kTextHeight = kRowH - 4;
    // The columns fill the row without overlap: the rank from 74 to 126, the name from 126 to 287
    // and the score from 287 to 437, which leaves the inset of 12. A change to one width moves the
    // name's space with it.
    constexpr float kRankX = 74, kRankW = 52, kScoreW = 150, kInset = 12;
    TextStyle style;
    style.size = 22;
    style.bold = true;
    // Wrapping is off so that a long name stays on one line and does not break into a second one
    // inside the band.
    style.wrap = false;
    style.hAlign = HAlign::Left;
    auto rankText = line->addChild(std::make_shared<TextField>(
        kRankW, kTextHeight, std::to_string(rank) + ".", style, 0xffd95a));
    rankText->setName("rank");
    rankText->setPosition(kRankX, kTextTop);
    const float nameX = kRankX + kRankW;
    auto name = line->addChild(std::make_shared<TextField>(kRowW - nameX - kScoreW - kInset,
                                                           kTextHeight, row.name, style, 0xFFFFFF));
    name->setName("name");
    name->setPosition(nameX, kTextTop);
    style.hAlign = HAlign::Right;
    auto score = line->addChild(std::make_shared<TextField>(
        kScoreW, kTextHeight, wholeScore(row.scoreValue()), style, 0xFFFFFF));
    score->setName("score");
    score->setPosition(kRowW - kScoreW - kInset, kTextTop);
    for (int i = 0; i < line->numChildren(); ++i) {
        line->getChildAt(i)->setTouchable(false);
    }
    return line;
}

}  // namespace zor
