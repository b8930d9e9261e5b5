#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/DevServerConfig.h"
#include "server/storage/Storage.h"

namespace boost::asio {
class io_context;
}

namespace devserver {

class FaultHooks;

// The ports the server actually listens on (a configured 0 becomes the chosen port).
struct DevServerPorts {
    std::uint16_t http = 0;
    std::uint16_t room = 0;
};

// The local backend in one object: the HTTP API, the social stand-in, static files and the
// realtime room port. On port 0 it takes free ports (ports() names them); it speaks over real
// sockets, and stop() closes them.
//
// Two ways to run it:
//  - start(config): the server runs on threads of its own: its own thread (rooms, and every
//    request that touches state kept in memory) and a pool of HTTP threads sized to the cores,
//    which read requests and answer the object database's calls at once, each thread on a
//    storage connection of its own. On an in-memory database the one thread does everything.
//    A client's loop in the same process is pumped as usual and the server answers
//    meanwhile. Whoever reaches into the server's clock or storage does it through
//    withStorage, which runs on the server's own thread.
//  - start(config, io): the server runs on the caller's io_context (for example the one of a
//    platform::runtime::EventLoop) and answers only while the caller pumps it; everything then
//    happens on one thread, in an order the caller decides.
class DevServer {
  public:
    DevServer();
    // Stops the server if it runs.
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Opens storage, binds both ports and starts serving. Throws StorageError when the database
    // cannot be opened, boost::system::system_error when a port cannot be bound,
    // std::invalid_argument for test hooks on an address other than loopback, and
    // std::logic_error when already running.
    DevServerPorts start(DevServerConfig config);
    // The same, serving on the caller's io_context, which must outlive the server.
    DevServerPorts start(DevServerConfig config, boost::asio::io_context& io);
    // Stops serving, closes every connection and the database; nothing happens when stopped.
    void stop();
    // True between start and stop.
    bool running() const;

    // The listening ports.
    DevServerPorts ports() const;
    // "http://host:port" of the HTTP port, and the API, social stand-in and static-file
    // addresses below it.
    std::string httpBaseUrl() const;
    std::string apiBaseUrl() const;
    std::string socialBaseUrl() const;
    std::string staticBaseUrl() const;

    // "http://127.0.0.1:port" of the web console, and its admin secret; empty without one.
    std::string consoleBaseUrl() const;
    std::string consoleSecret() const;

    // Where faults are armed, with DevServerConfig::injectFaults (or testHooks); they apply to
    // the running server. Throws std::logic_error without them.
    FaultHooks& faults();

    // Runs `work` on the server's I/O thread with its storage and waits for it, so a caller can
    // look into storage or prepare it (or move its clock) without racing the server. Rethrows
    // what `work` throws. On the caller's io_context it runs at once.
    void withStorage(const std::function<void(Storage&)>& work);

  private:
    class Impl;
    DevServerPorts begin(DevServerConfig config, boost::asio::io_context* external);

    std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
