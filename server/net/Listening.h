#pragma once

#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

namespace devserver {

// A port that could not be opened, named with its address:
// "cannot listen on 127.0.0.1:8180: address already in use".
class ListenError : public boost::system::system_error {
  public:
    ListenError(const boost::asio::ip::tcp::endpoint& endpoint, boost::system::error_code error);
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    std::string text_;
};

// "127.0.0.1:8180", "[::1]:8180".
std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint);

// Opens, binds and listens on the endpoint; throws ListenError.
void listenOn(boost::asio::ip::tcp::acceptor& acceptor,
              const boost::asio::ip::tcp::endpoint& endpoint);

}  // namespace devserver
