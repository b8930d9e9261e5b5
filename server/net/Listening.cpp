/*
 * Opens a listening TCP socket step by step and turns the first failure into an exception whose
 * text names the address.
 */
#include "server/net/Listening.h"

#include <cctype>

namespace devserver {

namespace {

// The system's text for an error, as the end of a sentence: "address already in use".
std::string lowercaseFirst(std::string text) {
    if (!text.empty()) {
        // tolower is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    }
    return text;
}

}  // namespace

ListenError::ListenError(const boost::asio::ip::tcp::endpoint& endpoint,
                         boost::system::error_code error)
    : boost::system::system_error(error),
      text_("cannot listen on " + endpointText(endpoint) + ": " + lowercaseFirst(error.message())) {
}

std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
    const auto address = endpoint.address();
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    const std::string host =
        address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

void listenOn(boost::asio::ip::tcp::acceptor& acceptor,
              const boost::asio::ip::tcp::endpoint& endpoint) {
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        // Must come before bind to have effect; on POSIX systems it lets a restarted server bind
        // while old connections linger in TIME_WAIT.
        acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        // A separate code, so that closing does not overwrite the error to be reported.
        boost::system::error_code ignored;
        acceptor.close(ignored);
        throw ListenError(endpoint, error);
    }
}

}  // namespace devserver
