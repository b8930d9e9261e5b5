#pragma once

// The game's rooms on the backend and the messages in them, named once for the game and for the
// devserver's room logic.
namespace velloro::rooms {

// The matchmaking room: every player who presses the online button joins it under this id.
inline constexpr char kServiceRoomId[] = "$service-room$";
// Its type: it pairs waiting players and sends each of a pair "gameFound" with a match room's id.
inline constexpr char kServiceRoomType[] = "MatchClassic";
// The type of a match room: it relays the game messages between its two players.
inline constexpr char kMatchRoomType[] = "Play";

// The messages of the game. The service room sends "gameFound" with a match room's id; the match
// room relays the four messages of a round, and "timeout" (sent by a player whose turn countdown
// ran out, just before leaving), between its players and sends "desconectou" when one of them
// leaves.
inline constexpr char kGameFound[] = "gameFound";
inline constexpr char kHand[] = "hand";
inline constexpr char kLevelScore[] = "levelScore";
inline constexpr char kFoto[] = "foto";
inline constexpr char kName[] = "name";
inline constexpr char kTimeout[] = "timeout";
inline constexpr char kDisconnected[] = "desconectou";

}  // namespace velloro::rooms
