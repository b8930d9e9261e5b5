#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/LocalBackend.h"
#include "platform/runtime/Clock.h"
#include "server/base/ServerDefaults.h"

namespace boost::asio {
class io_context;
}

namespace devserver {

class RoomRegistry;

// Everything a room server of its own needs to start.
struct RoomServerConfig {
    // The address to listen on, and the room port (0 picks one).
    std::string host{velloro::localBackend::kHost};
    std::uint16_t roomPort = velloro::localBackend::kRoomPort;
    // The database it shares with the API servers: a PostgreSQL URL, or a SQLite file that
    // every server of one machine opens.
    std::string databasePath;
    std::string gameId = kDefaultGameId;
    // The address that clients connect to, handed out by the API servers; empty takes the
    // listening address (loopback for a wildcard one).
    std::string publicAddress;
    // The server counts as live for this long after each heartbeat, and beats three times in
    // that time; a server that stops beating is dropped, with its rooms, once it is past it.
    double heartbeatTimeoutMs = 15000;
    // Whether it beats on a timer of its own; on a manual clock the caller calls beat() instead.
    bool beatOnItsOwn = true;
    // The servers' shared time line in Unix milliseconds; empty takes the system clock.
    std::shared_ptr<const platform::runtime::Clock> clock;
    // The id it registers under; empty makes a random one for the run.
    std::string serverId;
    // Room connections that have not joined yet: how long each may wait, and how many at once.
    double roomJoinTimeoutMs = kRoomJoinTimeoutMs;
    std::size_t maxRoomConnectionsWaitingForJoin = kMaxRoomConnectionsWaitingForJoin;
    // Connections one client address may hold open on the room port, joined or not; 0 counts
    // none.
    std::size_t maxConnectionsPerAddress = kConnectionsPerAddress;
    // The HTTP port of GET /metrics (its rooms, players and connections, and the database's
    // failures in the Prometheus text format) and GET /health, on the same address (0 picks
    // one); none when empty.
    std::optional<std::uint16_t> metricsPort;
};

// A room server as a process of its own: the room port, with the rooms of its players in its
// memory, registered in the shared database with a heartbeat. Keys come from the database, the
// rooms it holds keep their rows and player counts there, and a clean stop removes its row and
// its rooms at once. Like DevServer, it runs on a thread of its own or on the caller's context.
class RoomServer {
  public:
    RoomServer();
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Opens the database, binds the port, registers and starts serving; throws StorageError,
    // boost::system::system_error, or std::logic_error when already running. Returns the port.
    std::uint16_t start(RoomServerConfig config);
    std::uint16_t start(RoomServerConfig config, boost::asio::io_context& io);
    // Unregisters (its rooms go from the database) and closes every connection.
    void stop();
    bool running() const { return impl_ != nullptr; }

    std::uint16_t port() const;
    // The port of /metrics; 0 without one.
    std::uint16_t metricsPort() const;
    const std::string& serverId() const;
    // Beats now: renews its row, drops the servers that stopped beating with their rooms, and
    // the expired keys and unjoined rooms of its own. The timer does it on its own; on a manual
    // clock the caller calls it. Runs on the server's thread.
    void beat();
    // Runs `work` on the server's thread with its rooms and waits for it.
    void withRooms(const std::function<void(RoomRegistry&)>& work);

  private:
    class Impl;
    std::uint16_t begin(RoomServerConfig config, boost::asio::io_context* external);

    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
