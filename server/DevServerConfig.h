#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/LocalBackend.h"
#include "platform/runtime/Clock.h"
#include "server/base/BackgroundWork.h"
#include "server/base/GameConfig.h"
#include "server/base/ServerDefaults.h"
#include "server/http/ClientAddress.h"
#include "server/security/PasswordHasher.h"
#include "server/security/TokenBuckets.h"
#include "server/storage/DatabaseTimeouts.h"

namespace devserver {

// How fast accounts, which cost nothing to make, may be made: by one address (the client's, see
// ProxySettings) and by every address together. Loopback counts as any other address.
struct AccountThrottles {
    BucketRate registrationsPerAddress{20, 10000};
    BucketRate registrations{200, 500};
    // Captchas are made before any sign-in, each a row of the database and a picture.
    BucketRate captchasPerAddress{20, 5000};
    BucketRate captchas{200, 100};
};

// The threads that answer HTTP by default on PostgreSQL, each with a connection of its own.
inline constexpr unsigned kPostgresHttpThreads = 16;

// The certificate that the HTTP port serves HTTPS with: PEM files of the certificate (followed by
// its chain) and of its private key.
struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

// Everything the devserver needs to start.
struct DevServerConfig {
    // The address to listen on.
    std::string host{velloro::localBackend::kHost};
    // The HTTP port (API, social stand-in, static files) and the realtime room port; 0 picks one.
    std::uint16_t httpPort = velloro::localBackend::kHttpPort;
    std::uint16_t roomPort = velloro::localBackend::kRoomPort;
    // With files, the HTTP port (API, social stand-in, static files) speaks HTTPS only, TLS 1.2
    // and newer; the console stays plain HTTP on loopback.
    std::optional<TlsFiles> tls;
    // The SQLite file, ":memory:", or a PostgreSQL server as "postgresql://USER@HOST:PORT/DB".
    std::string databasePath = ":memory:";
    // How long a statement may keep a call waiting on the database (a lock, a database that
    // stopped answering); past it the call fails with InternalError.
    DatabaseTimeouts storageTimeouts;
    // The threads that answer HTTP requests when the server runs on threads of its own; 0 takes
    // as many as the cores this process may run on (on PostgreSQL kPostgresHttpThreads, since
    // they mostly wait for the database). An in-memory database is one connection, so the
    // server then answers on its one thread.
    unsigned httpThreads = 0;
    GameConfig game;
    // The web console's port, always on loopback whatever `host` is (0 picks one); none serves
    // no console. Its admin secret: empty makes a random one for the run.
    std::optional<std::uint16_t> consolePort;
    std::string consoleSecret;
    // The folder served under /r/<game id>/, if any.
    std::optional<std::filesystem::path> staticDir;
    // The server's clock in Unix milliseconds; empty takes the system clock. A caller that
    // drives time itself (a manual clock) passes its own.
    std::shared_ptr<const platform::runtime::Clock> clock;
    // The cost of password hashing; lower it only where the passwords guard nothing.
    PasswordHasher::Cost passwordCost;
    // Where password hashing runs; empty gives a pool of worker threads. A caller that must
    // decide when hashing finishes passes one that runs its work when told.
    std::shared_ptr<BackgroundWork> passwordWork;
    // Puts fault injection around the server, armed through DevServer::faults(): lost
    // connections, lost or late answers, refused calls, failed saves, ended room connections.
    bool injectFaults = false;
    // The same, armed over HTTP under /test-hooks/, for programs that run the binary. Refused
    // unless the host is a loopback address.
    bool testHooks = false;
    // Rooms run on room servers of their own (`velloro-devserver rooms`) registered in the
    // database, not on a room port of this server: the room methods place rooms and hand out
    // the endpoints of the live room servers.
    bool sharedRooms = false;
    // Room connections that have not joined yet: how long each may wait for its join, and how
    // many may wait at once.
    double roomJoinTimeoutMs = kRoomJoinTimeoutMs;
    std::size_t maxRoomConnectionsWaitingForJoin = kMaxRoomConnectionsWaitingForJoin;
    // The load balancers in front of the server, whose forwarded-address header names the
    // client (for the slow-down of password guessing); none by default, so it is ignored.
    ProxySettings proxies;
    AccountThrottles throttles;
    // Connections one peer address may hold open on the HTTP port and on the room port, so that
    // one address cannot take the descriptors everybody needs; a trusted proxy's HTTP
    // connections count for the clients they carry, request by request. 0 counts none.
    std::size_t maxHttpConnectionsPerAddress = kConnectionsPerAddress;
    std::size_t maxRoomConnectionsPerAddress = kConnectionsPerAddress;
    // Rooms that live at once and were made from one client address, whatever accounts it uses
    // (counted in this server's memory, or with room servers of their own in the shared
    // database across every API server); 0 counts none.
    std::size_t maxRoomsPerAddress = kRoomsPerAddress;
    // Open HTTP connections past which a new one first closes idle ones (kept alive, waiting for
    // a request); 0 takes four fifths of the process's descriptor limit.
    std::size_t closeIdleHttpConnectionsAt = 0;
};

}  // namespace devserver
