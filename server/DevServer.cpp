#include "server/DevServer.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include "platform/runtime/Log.h"
#include "server/HttpRoutes.h"
#include "server/base/WallClock.h"
#include "server/bigdb/BigDBTables.h"
#include "server/console/ConsolePages.h"
#include "server/faults/FaultInjection.h"
#include "server/http/HttpListener.h"
#include "server/metrics/ServerMetrics.h"
#include "server/net/RunOnServerThread.h"
#include "server/rooms/RoomCatalogue.h"
#include "server/rooms/RoomDirectory.h"
#include "server/rooms/RoomListener.h"
#include "server/rooms/SharedRoomCatalogue.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/rpc/WorkerPool.h"

namespace devserver {

namespace asio = boost::asio;
using asio::ip::tcp;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The cores this process may run on (taskset and cgroups narrow them).
unsigned usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
    }
    // The affinity call can fail, for example when the machine has more cores than cpu_set_t can
    // hold, and hardware_concurrency may answer 0 when it does not know, so the result is kept at
    // 1 or more.
    return std::max(1u, std::thread::hardware_concurrency());
}

// The descriptors this process may hold (its soft limit, which the binary raises at start).
std::size_t descriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1 << 20;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The host to put in addresses handed out: a wildcard address is reached through loopback.
std::string publicHost(const asio::ip::address& address) {
    if (address.is_unspecified()) {
        return address.is_v6() ? "[::1]" : "127.0.0.1";
    }
    // An IPv6 address is put in brackets so that its colons cannot be confused with the one before
    // the port: ::1 with port 8180 becomes [::1]:8180.
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

// On SQLite a call's time is the processor's, so one thread per core; on PostgreSQL most of it is
// waiting for the database's answer, so enough threads to keep it busy meanwhile.
unsigned defaultHttpThreads(Storage& storage) {
    return storage.database().engine() == SqlEngine::PostgreSQL ? kPostgresHttpThreads
                                                                : usableCores();
}

// The TLS side of the HTTP port: TLS 1.2 and newer, with the operator's certificate and key.
std::shared_ptr<asio::ssl::context> serverTlsContext(const TlsFiles& files) {
    auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                     asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    boost::system::error_code error;
    tls->use_certificate_chain_file(files.certificate.string(), error);
    if (error) {
        throw std::invalid_argument("cannot use the TLS certificate " + files.certificate.string() +
                                    ": " + error.message());
    }
    tls->use_private_key_file(files.key.string(), asio::ssl::context::pem, error);
    if (error || SSL_CTX_check_private_key(tls->native_handle()) != 1) {
        throw std::invalid_argument(
            "cannot use the TLS key " + files.key.string() +
            (error ? ": " + error.message() : ": it is not the certificate's key"));
    }
    return tls;
}

}  // namespace

// Everything of one run, made by start and torn down by stop in the reverse order.
class DevServer::Impl {
  public:
    Impl(DevServerConfig configIn, asio::io_context* external)
        : config(std::move(configIn)),
          clock(config.clock ? config.clock : std::make_shared<WallClock>()),
          storage(config.databasePath, config.storageTimeouts),
          httpThreadCount(
              external != nullptr || storage.database().singleConnection()
                  ? 0
                  : (config.httpThreads != 0 ? config.httpThreads : defaultHttpThreads(storage))),
          httpOwnIo(static_cast<int>(std::max(1u, httpThreadCount))),
          io(external != nullptr ? *external : ownIo),
          httpIo(httpThreadCount > 0 ? httpOwnIo : io) {}

    void open() {
        prepareGame();
        openRoomService();
        env = std::make_unique<RpcEnvironment>(RpcEnvironment{
            storage, config.game, *clock, *roomCatalogue, PasswordHasher(config.passwordCost), ""});
        env->registrations =
            TokenBuckets(config.throttles.registrationsPerAddress, config.throttles.registrations);
        env->captchas =
            TokenBuckets(config.throttles.captchasPerAddress, config.throttles.captchas);
        env->metrics = &metrics;
        if (config.passwordWork) {
            env->background = config.passwordWork.get();
        } else {
            // The sign-ins that hash run on the HTTP threads, and so do their continuations,
            // which write the new session: the server's own thread waits on neither.
            workers = std::make_unique<WorkerPool>(httpIo, WorkerPool::defaultThreads());
            env->background = workers.get();
        }
        social = std::make_unique<SocialStandIn>(storage.social(), *clock);
        staticFiles = std::make_unique<StaticFiles>(config.game.gameId, config.staticDir);
        routes = std::make_shared<HttpRoutes>(*env, dispatcher, *social, *staticFiles);
        routes->setProxies(config.proxies);
        routes->setMetrics([this] { return metrics.exposition(live()); });
        const auto address = asio::ip::make_address(config.host);
        if (config.game.testPayments && !address.is_loopback()) {
            throw std::invalid_argument(
                "the test payments are served only on a loopback address, not on " + config.host);
        }
        if (config.testHooks && !address.is_loopback()) {
            throw std::invalid_argument(
                "the test hooks are served only on a loopback address, not on " + config.host);
        }
        if (config.injectFaults || config.testHooks) {
            faults = std::make_unique<FaultInjection>(config.testHooks);
            faults->intoCalls(dispatcher);
            if (config.testHooks) {
                Log::warning("DevServer - the fault hooks are open at /test-hooks/");
            }
        }
        std::optional<asio::any_io_executor> serial;
        if (httpThreadCount > 0) {
            serial = io.get_executor();
        }
        httpListener = std::make_shared<HttpListener>(
            httpIo, tcp::endpoint(address, config.httpPort), withFaults(routes, httpIo), serial);
        screenForFaults(*httpListener);
        if (config.tls) {
            httpListener->serveTls(serverTlsContext(*config.tls));
        }
        httpListener->limitPeers(PeerConnections::make(config.maxHttpConnectionsPerAddress,
                                                       config.proxies.trustedProxies));
        if (config.maxHttpConnectionsPerAddress > 0) {
            httpListener->judgeProxiedClients(config.proxies);
        }
        httpListener->closeIdleAt(config.closeIdleHttpConnectionsAt != 0
                                      ? config.closeIdleHttpConnectionsAt
                                      : descriptorLimit() / 5 * 4);
        httpListener->countConnectionsIn(&metrics);
        if (rooms) {
            openRoomPort(address);
        }
        baseUrl = std::string(config.tls ? "https://" : "http://") + publicHost(address) + ":" +
                  std::to_string(httpListener->port());
        env->publicBaseUrl = baseUrl;
        if (config.consolePort) {
            // Only this machine reaches the console, whatever address the API listens on.
            // Its pages read storage on the HTTP threads, as the API's calls do.
            std::optional<asio::any_io_executor> storageThreads;
            if (httpThreadCount > 0) {
                storageThreads = httpIo.get_executor();
            }
            console = std::make_shared<ConsolePages>(*env, config.consoleSecret, storageThreads);
            consoleListener = std::make_shared<HttpListener>(
                httpIo, tcp::endpoint(asio::ip::address_v4::loopback(), *config.consolePort),
                withFaults(console, httpIo), serial);
            screenForFaults(*consoleListener);
        }
    }

    // The handler as it is, or inside fault injection when the settings ask for it.
    std::shared_ptr<RequestHandler> withFaults(std::shared_ptr<RequestHandler> handler,
                                               asio::io_context& timers) const {
        return faults ? faults->around(std::move(handler), timers.get_executor()) : handler;
    }

    void screenForFaults(HttpListener& listener) const {
        if (faults) {
            listener.screenConnections(faults->connectionScreen());
        }
    }

    // The server's mode: rooms of its own room port, or on room servers of their own, found in
    // the shared database.
    void openRoomService() {
        if (config.sharedRooms) {
            roomDirectory = std::make_unique<RoomDirectory>(storage.database(), config.game.gameId);
            roomCatalogue =
                std::make_unique<SharedRoomCatalogue>(*roomDirectory, *clock, roomLimits());
        } else {
            rooms = std::make_unique<RoomRegistry>(*clock, roomLimits());
            roomCatalogue = std::make_unique<LocalRoomCatalogue>(*rooms);
        }
    }

    void openRoomPort(const asio::ip::address& address) {
        if (faults) {
            faults->intoRooms(*rooms);
        }
        RoomSessionLimits roomSessionLimits;
        roomSessionLimits.joinTimeoutMs = config.roomJoinTimeoutMs;
        roomSessionLimits.maxWaitingForJoin = config.maxRoomConnectionsWaitingForJoin;
        roomListener = std::make_shared<RoomListener>(io, tcp::endpoint(address, config.roomPort),
                                                      *rooms, *clock, roomSessionLimits);
        roomListener->limitPeers(PeerConnections::make(config.maxRoomConnectionsPerAddress,
                                                       config.proxies.trustedProxies));
        rooms->setEndpoint(publicHost(address), roomListener->port());
    }

    RoomServiceLimits roomLimits() const {
        RoomServiceLimits limits;
        limits.maxRoomsPerAddress =
            config.maxRoomsPerAddress != 0 ? config.maxRoomsPerAddress : SIZE_MAX;
        return limits;
    }

    // What is live now, for the metrics: this process's own room port and rooms (rooms on room
    // servers of their own are theirs). On the server's own thread, which holds the rooms.
    ServerMetrics::Live live() const {
        ServerMetrics::Live now;
        if (roomListener) {
            now.roomConnections = static_cast<std::int64_t>(roomListener->sessionCount());
        }
        if (rooms) {
            for (const RoomOverview& room : rooms->overview()) {
                ++now.rooms;
                now.roomPlayers += static_cast<std::int64_t>(room.players.size());
            }
        }
        return now;
    }

    void prepareGame() {
        for (const ConnectionSecret& connection : config.game.connections) {
            storage.games().setConnectionSecret(config.game.gameId, connection.connectionId,
                                                connection.secret);
        }
        storage.games().ensureConnection(config.game.gameId, "public");
        tables = agreeTables(storage.database(), config.databasePath, config.game.gameId,
                             config.game.bigdb);
    }

    // A handler's exception leaves context.run() without stopping the context, so the loop can
    // call it again and the handlers still queued go on. A normal return means that the context
    // was stopped or ran out of work.
    static void run(asio::io_context& context) {
        while (true) {
            try {
                context.run();
                return;
            } catch (const std::exception& failure) {
                Log::error(logLine("DevServer - run(): ", failure.what()));
            }
        }
    }

    void startThreads() {
        // The server's own thread serves the calls that touch what is kept in memory even when
        // no listener of its own (a room port, the console) keeps its context busy.
        ownWork.emplace(ownIo.get_executor());
        thread = std::thread([this] { run(ownIo); });
        // These threads have no work guard, so begin() starts the listeners before it calls this:
        // a context without work would let run() return at once.
        for (unsigned i = 0; i < httpThreadCount; ++i) {
            httpThreads.emplace_back([this] { run(httpOwnIo); });
        }
    }

    // Stops the HTTP threads first: then nothing else touches the HTTP listener and its
    // sessions, and the server's own thread closes them.
    void stopThreads() {
        httpOwnIo.stop();
        for (std::thread& httpThread : httpThreads) {
            httpThread.join();
        }
        // Posted so that closing runs between the other handlers of that thread and not beside
        // them. Dropping the guard alone would not end run() while sessions have work pending,
        // hence the explicit stop. After the join no handler is running, and stop() can destroy
        // the Impl.
        asio::post(ownIo, [this] {
            closeListeners();
            ownWork.reset();
            ownIo.stop();
        });
        thread.join();
    }

    DevServerConfig config;
    std::shared_ptr<const platform::runtime::Clock> clock;
    Storage storage;
    // The hold on the game's tables, let go before the database closes.
    std::unique_ptr<TablesLease> tables;
    ServerMetrics metrics;
    RpcDispatcher dispatcher = makeDispatcher();
    // Only when the settings ask for it.
    std::unique_ptr<FaultInjection> faults;
    // The room service, before the environment that reaches it.
    std::unique_ptr<RoomRegistry> rooms;
    std::unique_ptr<RoomDirectory> roomDirectory;
    std::unique_ptr<RoomCatalogue> roomCatalogue;
    std::unique_ptr<RpcEnvironment> env;
    std::unique_ptr<SocialStandIn> social;
    std::unique_ptr<StaticFiles> staticFiles;
    std::shared_ptr<HttpRoutes> routes;
    std::shared_ptr<ConsolePages> console;
    std::string baseUrl;
    unsigned httpThreadCount;
    // Declared after everything that handlers reach, so they are destroyed, with every session
    // they still hold, before them; the server's own one first, since what it still holds may
    // hold HTTP sessions. A caller's io_context outlives the server instead: the listeners then
    // shut their sessions down at stop, so nothing reaches the handlers later.
    asio::io_context httpOwnIo;
    asio::io_context ownIo{1};
    asio::io_context& io;
    asio::io_context& httpIo;
    // Before the listeners and the I/O contexts go, so that no work posts into them afterwards.
    std::unique_ptr<WorkerPool> workers;
    std::shared_ptr<HttpListener> httpListener;
    std::shared_ptr<RoomListener> roomListener;
    std::shared_ptr<HttpListener> consoleListener;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> ownWork;
    std::thread thread;
    std::vector<std::thread> httpThreads;

    // Must not run beside a handler of io, so it is called on the server's own thread or, with a
    // caller's context, on the thread that calls stop().
    void closeListeners() {
        httpListener->close();
        if (roomListener) {
            roomListener->close();
        }
        if (consoleListener) {
            consoleListener->close();
        }
    }
};

DevServer::DevServer() = default;

DevServer::~DevServer() {
    stop();
}

DevServerPorts DevServer::start(DevServerConfig config) {
    return begin(std::move(config), nullptr);
}

DevServerPorts DevServer::start(DevServerConfig config, asio::io_context& io) {
    return begin(std::move(config), &io);
}

DevServerPorts DevServer::begin(DevServerConfig config, asio::io_context* external) {
    if (impl_) {
        throw std::logic_error("the devserver is already running");
    }
    // Kept local until everything has started, so that a port that cannot be bound, for example,
    // leaves running() false and a later start() possible.
    auto impl = std::make_unique<Impl>(std::move(config), external);
    impl->open();
    impl->httpListener->start();
    if (impl->roomListener) {
        impl->roomListener->start();
    }
    if (impl->consoleListener) {
        impl->consoleListener->start();
    }
    if (external == nullptr) {
        impl->startThreads();
    }
    impl_ = std::move(impl);
    Log::info(logLine("DevServer - start(", httpBaseUrl(), ", room port ", ports().room, ")"));
    return ports();
}

void DevServer::stop() {
    if (!impl_) {
        return;
    }
    if (impl_->thread.joinable()) {
        impl_->stopThreads();
    } else {
        impl_->closeListeners();
    }
    impl_.reset();
    Log::info("DevServer - stop()");
}

bool DevServer::running() const {
    return impl_ != nullptr;
}

DevServerPorts DevServer::ports() const {
    if (!impl_) {
        return {};
    }
    return DevServerPorts{impl_->httpListener->port(),
                          impl_->roomListener ? impl_->roomListener->port() : std::uint16_t{0}};
}

std::string DevServer::httpBaseUrl() const {
    return impl_ ? impl_->baseUrl : std::string();
}

std::string DevServer::consoleBaseUrl() const {
    if (!impl_ || !impl_->consoleListener) {
        return {};
    }
    return "http://127.0.0.1:" + std::to_string(impl_->consoleListener->port());
}

// Asks the console and not the configuration, where the secret may be empty and a random one is
// then used for the run.
std::string DevServer::consoleSecret() const {
    return impl_ && impl_->console ? impl_->console->secret() : std::string();
}

std::string DevServer::apiBaseUrl() const {
    return httpBaseUrl() + "/api";
}

std::string DevServer::socialBaseUrl() const {
    return httpBaseUrl() + "/social/";
}

std::string DevServer::staticBaseUrl() const {
    return impl_ ? httpBaseUrl() + "/r/" + impl_->config.game.gameId + "/" : std::string();
}

FaultHooks& DevServer::faults() {
    if (!impl_) {
        throw std::logic_error("the devserver is not running");
    }
    if (!impl_->faults) {
        throw std::logic_error("the devserver runs without fault injection (injectFaults)");
    }
    return impl_->faults->hooks();
}

void DevServer::withStorage(const std::function<void(Storage&)>& work) {
    if (!impl_) {
        throw std::logic_error("the devserver is not running");
    }
    // The lambda can capture by reference because this call waits for it to finish. The thread is
    // passed along because only a server with its own thread needs the work handed over.
    runOnServerThread(impl_->io, impl_->thread, [&] { work(impl_->storage); });
}

}  // namespace devserver
