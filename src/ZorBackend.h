#pragma once

// The game as the backend knows it: the game id its players sign in to and the social
// application whose tokens sign them in. These are the game's defaults (ZorSettings), and the
// game's tools read them from here.
namespace zor {

inline constexpr char kGameId[] = "zor-local";
inline constexpr char kFacebookAppId[] = "zor-local-app";

}  // namespace zor
