// The devserver's handling of one request from outside: either raw bytes read as an HTTP request
// and routed like the server routes it, or an API call with a fuzzed args body for any method
// number, signed in or not. It must answer every input without crashing or hanging, and its
// memory stays bounded (storage is started afresh every few thousand inputs).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Log.h"
#include "server/HttpRoutes.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/social/SocialStandIn.h"
#include "server/static/StaticFiles.h"
#include "server/storage/Storage.h"

namespace {

using namespace devserver;
namespace http = boost::beast::http;

// Everything the server builds for one run, without the sockets.
struct Server {
    Server() {
        clock.set(1.7e12);
        storage.games().ensureConnection(game.gameId, "public");
        token = storage.sessions().open(game.gameId, "fuzz-user", 0);
    }

    platform::runtime::ManualClock clock;
    Storage storage{":memory:"};
    GameConfig game;
    RpcDispatcher dispatcher = makeDispatcher();
    RpcEnvironment env{storage,
                       game,
                       clock,
                       PasswordHasher(PasswordHasher::Cost{4, 1, 1}),
                       "http://127.0.0.1:8180",
                       nullptr};
    SocialStandIn social{storage.social(), clock};
    StaticFiles files{game.gameId, std::nullopt};
    HttpRoutes routes{env, dispatcher, social, files};
    std::string token;
};

constexpr int kRunsPerServer = 4096;

Server& server() {
    static std::unique_ptr<Server> instance;
    static int runs = 0;
    if (!instance || ++runs % kRunsPerServer == 0) {
        instance.reset();
        instance = std::make_unique<Server>();
    }
    return *instance;
}

void routeHttp(Server& s, std::string_view bytes) {
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(kMaxRequestBodyBytes);
    parser.header_limit(16 * 1024);
    boost::beast::error_code error;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (error == http::error::body_limit) {
        s.routes.rejectOversize(parser.get());
        return;
    }
    if (!error && !parser.is_done()) {
        parser.put_eof(error);
    }
    if (!error && parser.is_done()) {
        s.routes.handle(parser.release());
    }
}

void callApi(Server& s, std::uint8_t flags, std::uint8_t which, std::string_view body) {
    const auto methods = apiMethods();
    const int method = which < methods.size() ? methods[which].number : which * 7;
    std::optional<std::string> token;
    if (flags & 2) {
        token = s.token;
    } else if (flags & 4) {
        token = std::string(body.substr(0, 32));
    }
    s.dispatcher.dispatch(s.env, method, body, token);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::runtime::Log::setLevel(platform::runtime::LogLevel::Off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    Server& s = server();
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[0] & 1) {
        routeHttp(s, rest);
    } else {
        callApi(s, data[0], data[1], rest);
    }
    return 0;
}
