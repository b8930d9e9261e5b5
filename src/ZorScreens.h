#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {
class DisplayObject;
}

namespace zor {

class ZorProfile;

// The screens the root switches between: one active (home or play), at most one overlay. A new
// screen adds its kind here and its row to the table in ZorScreens.cpp.
enum class ScreenKind { Home, Play, About, Help };

// How the root shows a screen: as the active one, which replaces the one before it, or as the
// overlay above everything, which its events open when none is shown and close otherwise.
enum class ScreenLayer { Active, Overlay };

// One screen of the game: what the root needs to make it and to know when to show it.
struct ScreenRow {
    ScreenKind kind;
    ScreenLayer layer;
    // The events (sent bubbling by the screens) on which the root shows this screen.
    std::vector<std::string_view> events;
    // A new screen of this kind, built completely by its constructor.
    std::shared_ptr<platform::display::DisplayObject> (*make)();
};

// Every screen of the game, one row each.
std::span<const ScreenRow> screenTable();
// The row of `kind`; null for a kind without one.
const ScreenRow* findScreenRow(ScreenKind kind);

// The screen the start-up opens once loading is done.
inline constexpr ScreenKind kFirstScreen = ScreenKind::Home;
// The pictures that the first screen shows on its first frame (on a new profile with the help
// above it), which the root packs while it waits for that screen.
std::vector<std::string> firstScreenPictures(const ZorProfile* profile);

}  // namespace zor
