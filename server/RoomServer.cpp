/*
 * Runs a room server: it opens the shared database, listens for room connections, registers itself
 * there and renews that registration with a periodic beat. RoomServer is a thin shell around Impl,
 * which exists only between a successful start and stop(). begin() builds Impl, lets open() bind
 * and register, starts the listeners and the beat timer, and last starts a thread unless the
 * caller supplied an io_context. Rooms, timer and connections belong to the thread that runs the
 * context, so beat(), withRooms() and the closing work are taken there instead of touching the
 * rooms from outside.
 */
#include "server/RoomServer.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/runtime/Log.h"
#include "server/base/Crypto.h"
#include "server/base/WallClock.h"
#include "server/http/HttpListener.h"
#include "server/http/MetricsPage.h"
#include "server/metrics/ServerMetrics.h"
#include "server/net/RunOnServerThread.h"
#include "server/rooms/RoomDirectory.h"
#include "server/rooms/RoomListener.h"
#include "server/rooms/RoomRegistry.h"
#include "server/rooms/SharedRoomCatalogue.h"
#include "server/storage/Storage.h"

namespace devserver {

namespace asio = boost::asio;
using asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The address clients connect to: a wildcard address is reached through loopback, and a socket
// connects to an IPv6 address without the brackets of a URL.
std::string connectAddress(const std::string& configured, const asio::ip::address& listening) {
    std::string address = configured;
    if (address.empty()) {
        address = listening.is_unspecified() ? (listening.is_v6() ? "::1" : "127.0.0.1")
                                             : listening.to_string();
    }
    // Brackets can only come from the configured text, since to_string() writes none: "[::1]"
    // becomes "::1". The size test leaves "[]" alone, which would otherwise turn empty.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    return address;
}

}  // namespace

// Holds all the state of one run. Members are destroyed in reverse order of declaration, so the
// timer, the listeners and the own context go before the rooms, directory and storage that their
// handlers use; keep that order when adding a member.
class RoomServer::Impl {
  public:
    // Initialisers run in the order of declaration, and each reads only members set before it.
    // They use config, because configIn has been moved from by then. An empty server id becomes
    // "rs-" and up to 16 characters of a random token.
    Impl(RoomServerConfig configIn, asio::io_context* external)
        : config(std::move(configIn)),
          clock(config.clock ? config.clock : std::make_shared<WallClock>()),
          serverId(config.serverId.empty() ? "rs-" + randomToken().substr(0, 16) : config.serverId),
          storage(config.databasePath),
          directory(storage.database(), config.gameId),
          catalogue(directory, *clock),
          rooms(*clock),
          io(external != nullptr ? *external : ownIo),
          timer(io) {}

    // Binds and registers but accepts nothing yet; begin() starts the listeners once this returns.
    // An exception here leaves the RoomServer not running.
    void open() {
        if (config.heartbeatTimeoutMs <= 0) {
            throw std::invalid_argument("the heartbeat timeout must be above zero");
        }
        // Takes a numeric address only and throws for a host name, which it does not resolve.
        const auto address = asio::ip::make_address(config.host);
        // Ties the registry to the shared directory under this server's id before a connection can
        // create or join a room.
        rooms.shareThrough(directory, catalogue, serverId);
        RoomSessionLimits limits;
        limits.joinTimeoutMs = config.roomJoinTimeoutMs;
        limits.maxWaitingForJoin = config.maxRoomConnectionsWaitingForJoin;
        listener = std::make_shared<RoomListener>(io, tcp::endpoint(address, config.roomPort),
                                                  rooms, *clock, limits);
        listener->limitPeers(PeerConnections::make(config.maxConnectionsPerAddress, {}));
        endpointAddress = connectAddress(config.publicAddress, address);
        if (address.is_unspecified() && config.publicAddress.empty()) {
            Log::warning(logLine("RoomServer - clients are sent to ", endpointAddress,
                                 ": name the address other machines reach with --public-address"));
        }
        if (config.metricsPort) {
            // The page calls back through a raw this, so it relies on Impl being alive for each
            // scrape.
            metricsPage = std::make_shared<MetricsPage>([this] { return scrape(); });
            metricsListener = std::make_shared<HttpListener>(
                io, tcp::endpoint(address, *config.metricsPort), metricsPage);
            metricsListener->countConnectionsIn(&metrics);
        }
        // The port comes from the listener and not from config, because a configured port of 0 is
        // settled only when the listener exists.
        directory.registerServer(serverId, endpointAddress, listener->port(), nowMs(), timeoutMs());
        Log::info(logLine("RoomServer - registered(", serverId, ", ", endpointAddress, ":",
                          listener->port(), ")"));
        // Only at the start: a server back from a stall must not push out one that another
        // machine, misconfigured with the same public address, registered meanwhile.
        if (const std::size_t dropped =
                directory.dropOthersAt(serverId, endpointAddress, listener->port())) {
            Log::info(logLine("RoomServer - dropped ", dropped,
                              " room servers that had died at this address and port"));
        }
    }

    // Its rooms, their players and its connections; on the server's thread, which holds them.
    std::string scrape() const {
        ServerMetrics::Live live;
        // These figures are counted afresh from the live objects on each scrape, so nothing has to
        // keep a running total in step.
        live.roomConnections = static_cast<std::int64_t>(listener->sessionCount());
        for (const RoomOverview& room : rooms.overview()) {
            ++live.rooms;
            live.roomPlayers += static_cast<std::int64_t>(room.players.size());
        }
        return metrics.exposition(live);
    }

    std::int64_t nowMs() const { return static_cast<std::int64_t>(clock->nowMs()); }
    std::int64_t timeoutMs() const { return static_cast<std::int64_t>(config.heartbeatTimeoutMs); }

    // Renews its own row before dropping dead servers, so that a late beat does not make this
    // server drop itself. A failure skips the remaining steps until the next beat, and since it is
    // caught here, the timer chain goes on.
    void beat() {
        try {
            if (!directory.heartbeat(serverId, nowMs(), timeoutMs())) {
                // Another server took this one for dead (it stalled past its timeout) and
                // dropped its rooms; it comes back with the rooms its players are still in.
                Log::warning(logLine("RoomServer - registered again(", serverId, ")"));
                directory.registerServer(serverId, endpointAddress, listener->port(), nowMs(),
                                         timeoutMs());
                rooms.restoreSharedRows();
            }
            if (const std::size_t dropped = directory.dropDeadServers(nowMs())) {
                Log::info(logLine("RoomServer - dropped ", dropped,
                                  " room servers that stopped beating"));
            }
            directory.sweep(serverId, nowMs(),
                            static_cast<std::int64_t>(RoomServiceLimits().unjoinedRoomLifetimeMs));
            closeRequestedRooms();
            dropRowsOfGoneRooms();
        } catch (const std::exception& failure) {
            // The database may be away for a moment; the next beat tries again.
            Log::error(logLine("RoomServer - beat(): ", failure.what()));
            // Every standard exception is caught to keep the beats going, but only storage
            // failures count as database errors in the metrics.
            if (dynamic_cast<const StorageError*>(&failure) != nullptr) {
                metrics.countDatabaseError();
            }
        }
    }

    // The rooms an operator asked to close: their players' connections end once what was
    // queued to them has gone out, and each room goes with its last player; a room nobody has
    // joined yet goes at once.
    void closeRequestedRooms() {
        for (const std::string& roomId : directory.closeRequests(serverId)) {
            Log::info(logLine("RoomServer - closing(", roomId, ", as the console asked)"));
            if (!rooms.closeRoom(roomId)) {
                directory.dropRoom(roomId, serverId);
            }
        }
    }

    // A room whose last player left while the database failed kept its row, which would count
    // against its creator and this server's load for as long as the server lives.
    void dropRowsOfGoneRooms() {
        // The registry in memory decides which rooms exist. With rows for A and B and only A held,
        // B's row is dropped.
        for (const std::string& roomId : directory.joinedRoomsOf(serverId)) {
            if (!rooms.holds(roomId)) {
                Log::info(
                    logLine("RoomServer - dropping the row of a room that went(", roomId, ")"));
                directory.dropRoom(roomId, serverId);
            }
        }
    }

    void scheduleBeat() {
        // Three beats fit in one timeout: 15000 ms gives a beat every 5000 ms, which leaves time
        // for another try after one fails. The floor of 1 ms keeps a timeout under 3 ms from
        // dividing down to a zero delay.
        timer.expires_after(std::chrono::milliseconds(std::max<std::int64_t>(1, timeoutMs() / 3)));
        timer.async_wait([this](const boost::system::error_code& error) {
            // A cancelled wait arrives here with an error and returns without touching Impl or
            // arming the timer, which ends the chain.
            if (error) {
                return;
            }
            beat();
            // Armed again only after the beat has finished, so a slow database delays the next
            // beat instead of letting two overlap.
            scheduleBeat();
        });
    }

    // Has to run where the context runs, as it touches the timer and the listeners. A failed
    // unregister is only logged, so that stopping still completes; the row left behind falls to
    // another server's beat once it is past its timeout.
    void close() {
        timer.cancel();
        listener->close();
        if (metricsListener) {
            metricsListener->close();
        }
        try {
            directory.unregisterServer(serverId);
            Log::info(logLine("RoomServer - unregistered(", serverId, ")"));
        } catch (const std::exception& failure) {
            Log::error(logLine("RoomServer - unregister: ", failure.what()));
        }
    }

    RoomServerConfig config;
    std::shared_ptr<const platform::runtime::Clock> clock;
    const std::string serverId;
    Storage storage;
    RoomDirectory directory;
    SharedRoomCatalogue catalogue;
    RoomRegistry rooms;
    ServerMetrics metrics;
    std::string endpointAddress;
    // After everything that the handlers reach, so that they go first.
    asio::io_context ownIo{1};
    // The timer and listeners use this reference, whichever context it names; with the caller's
    // context, ownIo is never run.
    asio::io_context& io;
    asio::steady_timer timer;
    std::shared_ptr<RoomListener> listener;
    std::shared_ptr<MetricsPage> metricsPage;
    std::shared_ptr<HttpListener> metricsListener;
    // Joinable only when the server runs its own context, which is how stop() tells the two modes
    // apart.
    std::thread thread;
};

RoomServer::RoomServer() = default;

// Also keeps the thread from being destroyed while joinable, which would terminate the process.
RoomServer::~RoomServer() {
    stop();
}

std::uint16_t RoomServer::start(RoomServerConfig config) {
    return begin(std::move(config), nullptr);
}

std::uint16_t RoomServer::start(RoomServerConfig config, asio::io_context& io) {
    return begin(std::move(config), &io);
}

// impl_ is set only at the end, so a throw from opening or starting leaves running() false and
// start() can be tried again. The thread starts after the listeners and timer are set up, so no
// handler of the own context runs during that setup.
std::uint16_t RoomServer::begin(RoomServerConfig config, asio::io_context* external) {
    if (impl_) {
        throw std::logic_error("the room server is already running");
    }
    auto impl = std::make_unique<Impl>(std::move(config), external);
    impl->open();
    impl->listener->start();
    if (impl->metricsListener) {
        impl->metricsListener->start();
    }
    if (impl->config.beatOnItsOwn) {
        impl->scheduleBeat();
    }
    if (external == nullptr) {
        // Moving the unique_ptr later does not move the Impl, so the raw pointer stays good until
        // stop() has joined the thread. An exception from a handler leaves run(), and asio allows
        // calling it again without a restart; a normal return ends the thread.
        impl->thread = std::thread([raw = impl.get()] {
            while (true) {
                try {
                    raw->ownIo.run();
                    return;
                } catch (const std::exception& failure) {
                    Log::error(logLine("RoomServer - run(): ", failure.what()));
                }
            }
        });
    }
    impl_ = std::move(impl);
    return port();
}

// With an own thread, the closing is posted there and ownIo.stop() then makes run() return, so the
// join can finish; calling this from that very thread would make it wait for itself. With the
// caller's context, close() runs right here, so the call belongs on the thread that runs the
// context. Does nothing when not running.
void RoomServer::stop() {
    if (!impl_) {
        return;
    }
    if (impl_->thread.joinable()) {
        asio::post(impl_->ownIo, [raw = impl_.get()] {
            raw->close();
            raw->ownIo.stop();
        });
        impl_->thread.join();
    } else {
        impl_->close();
    }
    impl_.reset();
}

std::uint16_t RoomServer::port() const {
    return impl_ ? impl_->listener->port() : 0;
}

std::uint16_t RoomServer::metricsPort() const {
    return impl_ && impl_->metricsListener ? impl_->metricsListener->port() : 0;
}

const std::string& RoomServer::serverId() const {
    // Gives the returned reference something to name when nothing runs. The reference to a running
    // server's id ends with stop().
    static const std::string none;
    return impl_ ? impl_->serverId : none;
}

void RoomServer::beat() {
    // Goes through withRooms() only for its thread switch and its check that the server runs; the
    // registry argument is not needed.
    withRooms([this](RoomRegistry&) { impl_->beat(); });
}

void RoomServer::withRooms(const std::function<void(RoomRegistry&)>& work) {
    if (!impl_) {
        throw std::logic_error("the room server is not running");
    }
    runOnServerThread(impl_->io, impl_->thread, [&] { work(impl_->rooms); });
}

}  // namespace devserver
