#pragma once

#include <functional>
#include <memory>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace fuzzing {

// One try at connecting a socket; the error it met, or none.
using ConnectTry = std::function<boost::system::error_code(boost::asio::ip::tcp::socket&)>;

// A connected socket. A signal (the fuzzer's timers) may interrupt a connect; each try after
// one takes a fresh socket, since the interrupted one may be half connected. Empty after any
// other failure, or after `tries` interruptions in a row.
inline std::unique_ptr<boost::asio::ip::tcp::socket> connectedDespiteInterrupts(
    boost::asio::io_context& io, const ConnectTry& connect, int tries = 100) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
        const boost::system::error_code error = connect(*socket);
        if (!error) {
            return socket;
        }
        if (error != boost::asio::error::interrupted) {
            break;
        }
    }
    return nullptr;
}

}  // namespace fuzzing
