#pragma once

// What the benchmarks that run velloro-devserver as processes of their own share: the cores,
// the server process, and a client on a kept-alive HTTP connection.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "bench/support/Cores.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/ApiMethods.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/ResponseFrame.h"
#include "server/base/Crypto.h"

namespace bench {

namespace http = boost::beast::http;

// The devserver process, started on the seeded file and killed at the end.
class ServerProcess {
  public:
    // The server on the database, held to the cores, with these options besides.
    ServerProcess(const std::string& binary, const std::string& database,
                  const std::vector<int>& cores, const std::vector<std::string>& options = {}) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            pin(0, cores);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> words{binary,        "--db", database,      "--http-port", "0",
                                           "--room-port", "0",    "--log-level", "warning"};
            words.insert(words.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& word : words) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        // Its first line names the address: "listening on http://127.0.0.1:PORT".
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        close(out[0]);
        const auto colon = line.rfind(':');
        if (line.starts_with("listening on ") && colon != std::string::npos) {
            port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
        }
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// The message of a framed answer when it is a success (status byte 1).
inline std::optional<std::string> successMessage(const std::string& body) {
    const std::optional<velloro::ResponseFrame> frame = velloro::ResponseFrame::parse(body);
    if (!frame || !frame->isOutput) {
        return std::nullopt;
    }
    return std::string(frame->message);
}

// One client with its kept-alive connection.
class Client {
  public:
    explicit Client(std::uint16_t port) : stream_(io_) {
        stream_.connect(
            boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    }

    std::optional<std::string> call(int method, const std::string& body,
                                    const std::string& token = {}) {
        http::request<http::string_body> request{http::verb::post, "/api/" + std::to_string(method),
                                                 11};
        request.set(http::field::host, "127.0.0.1");
        if (!token.empty()) {
            request.set("playertoken", token);
        }
        request.body() = body;
        request.prepare_payload();
        boost::beast::error_code error;
        http::write(stream_, request, error);
        http::response<http::string_body> response;
        if (!error) {
            http::read(stream_, buffer_, response, error);
        }
        if (error) {
            return std::nullopt;
        }
        return successMessage(response.body());
    }

  private:
    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
};

// Signs the user in by the connection's secret; the player token, or none when it failed.
inline std::optional<std::string> signIn(Client& client, const std::string& gameId,
                                         const std::string& connectionId, const std::string& secret,
                                         const std::string& userId) {
    velloro::messages::ConnectArgs args;
    args.set_game_id(gameId);
    args.set_connection_id(connectionId);
    args.set_user_id(userId);
    args.set_auth(devserver::hmacSha256Hex(secret, userId));
    const auto answer = client.call(velloro::api::kConnect, velloro::encodeRequestBody(args));
    velloro::messages::ConnectOutput output;
    if (!answer || !output.ParseFromString(*answer)) {
        return std::nullopt;
    }
    return output.token();
}

}  // namespace bench
