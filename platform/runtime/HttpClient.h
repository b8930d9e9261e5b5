#pragma once

#include <cstdint>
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

// What one request may take. A time limit of 0 waits as long as the system does.
struct HttpLimits {
    double connectMs = 10000;    // resolving, connecting and the TLS handshake
    double firstByteMs = 30000;  // from handing the request over to the answer's first byte
    double answerMs = 60000;     // from handing the request over to the answer's last byte
    std::uint64_t maxBodyBytes = 64ull * 1024 * 1024;  // pictures and API answers are far smaller
};

enum class HttpFailure {
    Transport,  // no connection, connection lost, malformed response, bad address
    Security,   // TLS handshake or certificate verification failed
};

class EventLoop;

// An asynchronous HTTP/1.1 client on Boost.Beast. Connections are kept alive per host and reused;
// HTTPS goes through OpenSSL with certificate and host name verification. Completions run on the
// thread that polls the io_context (the event loop's).
//
// A request goes out once: it is sent again on a fresh connection only when the kept-alive one
// was found closed before any byte of the request was written. Every wait has a time limit (see
// HttpLimits); an expiry, like an answer longer than the client accepts, is a transport failure.
class HttpClient {
  public:
    using OnResponse = std::function<void(HttpResponse)>;
    using OnFailure = std::function<void(HttpFailure, std::string message)>;

    // Time limits measured on the loop's clock (a manual one moves only when told); the loop must
    // outlive the client.
    explicit HttpClient(EventLoop& loop);
    // Time limits measured on the system's steady clock.
    explicit HttpClient(boost::asio::io_context& io);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Ends in exactly one of the two callbacks, never inside this call.
    void request(HttpRequest request, OnResponse onResponse, OnFailure onFailure);
    void get(std::string url, HttpHeaders headers, OnResponse onResponse, OnFailure onFailure);
    void post(std::string url, std::string body, HttpHeaders headers, OnResponse onResponse,
              OnFailure onFailure);

    // Limits for the requests started from now on.
    void setLimits(const HttpLimits& limits);
    const HttpLimits& limits() const;

    // Trust these PEM certificates in addition to the system's (a server whose certificate a
    // private CA signed).
    void addCertificateAuthority(const std::string& pem);

    // Closes kept-alive connections; requests in flight end without calling back.
    void shutdown();

  private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::runtime
