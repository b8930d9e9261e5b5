#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace platform::runtime {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "POST";  // "GET" or "POST"
    std::string url;              // http:// or https://, with an optional port and query
    HttpHeaders headers;          // sent as given, after Host and Content-Length
    std::string body;             // raw bytes
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;  // raw bytes
};

enum class HttpFailure {
    Transport,  // no connection, connection lost, malformed response, bad address
    Security,   // TLS handshake or certificate verification failed
};

// An asynchronous HTTP/1.1 client on Boost.Beast. Connections are kept alive per host and reused;
// HTTPS goes through OpenSSL with certificate and host name verification. It has no time-out of
// its own. Completions run on the thread that polls the io_context (the event loop's).
class HttpClient {
  public:
    using OnResponse = std::function<void(HttpResponse)>;
    using OnFailure = std::function<void(HttpFailure, std::string message)>;

    explicit HttpClient(boost::asio::io_context& io);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Ends in exactly one of the two callbacks, never inside this call.
    void request(HttpRequest request, OnResponse onResponse, OnFailure onFailure);
    void get(std::string url, HttpHeaders headers, OnResponse onResponse, OnFailure onFailure);
    void post(std::string url, std::string body, HttpHeaders headers, OnResponse onResponse,
              OnFailure onFailure);

    // Trust these PEM certificates in addition to the system's (tests with their own CA).
    void addCertificateAuthority(const std::string& pem);

    // Closes kept-alive connections; requests in flight end without calling back.
    void shutdown();

  private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::runtime
