#pragma once

// The game's rooms on the backend, named once for the game and for the devserver's room logic.
namespace velloro::rooms {

// The matchmaking room: every player who presses the online button joins it under this id.
inline constexpr char kServiceRoomId[] = "$service-room$";
// Its type: it pairs waiting players and sends each of a pair "gameFound" with a match room's id.
inline constexpr char kServiceRoomType[] = "MatchClassic";
// The type of a match room: it relays the game messages between its two players.
inline constexpr char kMatchRoomType[] = "Play";

}  // namespace velloro::rooms
