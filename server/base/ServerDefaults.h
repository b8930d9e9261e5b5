#pragma once

#include <cstddef>
#include <cstdint>

// The defaults that the devserver, a room server of its own and their command line share. Its
// address and ports are those a client reaches with its default settings (velloro::localBackend).
namespace devserver {

// The game served: the game id that clients send, and the social application whose tokens sign
// players in.
inline constexpr char kDefaultGameId[] = "zor-local";
inline constexpr char kDefaultFacebookAppId[] = "zor-local-app";

// The web console's port, on loopback.
inline constexpr std::uint16_t kConsolePort = 8188;

// Room connections that have not joined yet: how long each may wait for its join, and how many
// may wait at once.
inline constexpr double kRoomJoinTimeoutMs = 5000;
inline constexpr std::size_t kMaxRoomConnectionsWaitingForJoin = 1024;

// Connections one client address may hold open on a port (the HTTP port, a room port), and the
// rooms it may make whatever accounts it uses: a share that leaves room for everybody else.
inline constexpr std::size_t kConnectionsPerAddress = 256;
inline constexpr std::size_t kRoomsPerAddress = 200;

}  // namespace devserver
