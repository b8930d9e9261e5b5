// The devserver's handling of one request from outside. The first byte chooses the kind:
//  - raw bytes read as an HTTP request and routed like the server routes it;
//  - an API call with a fuzzed args body for any method number, signed in or not;
//  - a well-formed call of a database method, its args built from the input (tables, indexes,
//    keys, nested values, change sets and limits), by one of several signed-in players, straight
//    to the dispatcher or as a POST with the "playertoken" header, so that the handlers past the
//    token check see arguments they act on;
//  - a well-formed sign-in (connect or a simple user's register and connect) whose new token
//    joins the players of the database calls.
// It must answer every input without crashing or hanging, and its memory stays bounded (storage
// is started afresh every few thousand inputs).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/core/buffers_prefix.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include "bridge/LocalBackend.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/ResponseFrame.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Log.h"
#include "server/HttpRoutes.h"
#include "server/base/Crypto.h"
#include "server/rooms/RoomCatalogue.h"
#include "server/rpc/MethodTable.h"
#include "server/rpc/RpcDispatcher.h"
#include "server/social/SocialStandIn.h"
#include "server/static/StaticFiles.h"
#include "server/storage/Storage.h"

namespace {

using namespace devserver;
namespace http = boost::beast::http;
namespace messages = velloro::messages;

constexpr const char* kConnection = "fuzz";
constexpr const char* kConnectionSecret = "fuzz-connection-secret";
// Players that sign in during a run join the two made at the start, up to this many in all.
constexpr std::size_t kMaxPlayers = 6;

// Everything the server builds for one run, without the sockets.
struct Server {
    Server() {
        clock.set(1.7e12);
        storage.games().ensureConnection(game.gameId, "public");
        storage.games().setConnectionSecret(game.gameId, kConnection, kConnectionSecret);
        token = storage.sessions().open(game.gameId, "fuzz-user", now(), game.sessionLifetimeMs);
        players.push_back(token);
        players.push_back(
            storage.sessions().open(game.gameId, "other-user", now(), game.sessionLifetimeMs));
    }

    std::int64_t now() const { return static_cast<std::int64_t>(clock.nowMs()); }

    platform::runtime::ManualClock clock;
    Storage storage{":memory:"};
    GameConfig game;
    RpcDispatcher dispatcher = makeDispatcher();
    RoomRegistry registry{clock};
    LocalRoomCatalogue rooms{registry};
    RpcEnvironment env{storage,
                       game,
                       clock,
                       rooms,
                       PasswordHasher(PasswordHasher::Cost{4, 1, 1}),
                       velloro::localBackend::httpUrl("")};
    SocialStandIn social{storage.social(), clock};
    StaticFiles files{game.gameId, std::nullopt};
    HttpRoutes routes{env, dispatcher, social, files};
    std::string token;
    // Tokens of signed-in players for the database calls; the first two never change.
    std::vector<std::string> players;
    // Versions that saves and loads returned, for optimistic saves that can match.
    std::vector<std::string> versions;
};

constexpr int kRunsPerServer = 4096;

Server& server() {
    static std::unique_ptr<Server> instance;
    static int runs = 0;
    if (!instance || ++runs % kRunsPerServer == 0) {
        // The replay driver calls no initializer, and a fresh database logs its schema steps.
        platform::runtime::Log::setLevel(platform::runtime::LogLevel::Off);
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
    const auto& methods = velloro::api::kMethodRows;
    const int method = which < methods.size() ? methods[which].number : which * 7;
    std::optional<std::string> token;
    if (flags & 2) {
        token = s.token;
    } else if (flags & 4) {
        token = std::string(body.substr(0, 32));
    }
    s.dispatcher.dispatch(s.env, method, body, token);
}

// Reads the input as a series of choices; once it is used up every choice is 0, so any input
// makes a complete message.
class Choices {
  public:
    explicit Choices(std::string_view bytes) : bytes_(bytes) {}

    std::uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(bytes_.front());
        bytes_.remove_prefix(1);
        return value;
    }
    int below(int n) { return byte() % n; }
    bool flag() { return byte() & 1; }

    // Raw input bytes, at most `most` of them.
    std::string raw(std::size_t most) {
        const std::size_t length = std::min<std::size_t>(byte() % (most + 1), bytes_.size());
        std::string text(bytes_.substr(0, length));
        bytes_.remove_prefix(length);
        return text;
    }

    // A name the server knows, a name near one, or raw bytes.
    std::string text() {
        static constexpr std::array<std::string_view, 20> kWords = {
            "PlayerObjects",
            "ByScore",
            "ByUsername",
            "score",
            "username",
            "name",
            "foto",
            "",
            "fuzz-user",
            "other-user",
            "k1",
            "k_2",
            "Key3",
            "playerobjects",
            "bad key!",
            "01234567890123456789012345678901234567890123456789x",
            "\xc3\xbc\xc3\xb1\xc3\xaf",
            std::string_view("nul\0byte", 8),
            "0",
            "zzzzzzzz"};
        const int pick = below(static_cast<int>(kWords.size()) + 4);
        if (pick < static_cast<int>(kWords.size())) {
            return std::string(kWords[pick]);
        }
        return raw(24);
    }

    // Usually one of `names`, else any text.
    std::string usually(std::initializer_list<std::string_view> names) {
        const int pick = below(static_cast<int>(names.size()) * 4);
        if (pick < static_cast<int>(names.size()) * 3) {
            return std::string(names.begin()[pick % names.size()]);
        }
        return text();
    }

    std::int64_t integer() {
        static const std::array<std::int64_t, 10> kEdges = {
            0,
            1,
            -1,
            90,
            1000,
            std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::min(),
            std::int64_t{1} << 53,
            std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::min()};
        const int pick = below(static_cast<int>(kEdges.size()) + 2);
        if (pick < static_cast<int>(kEdges.size())) {
            return kEdges[pick];
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | byte();
        }
        return static_cast<std::int64_t>(bits);
    }

    double real() {
        static const std::array<double, 8> kEdges = {0.0,
                                                     -0.0,
                                                     0.5,
                                                     -1e300,
                                                     std::numeric_limits<double>::quiet_NaN(),
                                                     std::numeric_limits<double>::infinity(),
                                                     -std::numeric_limits<double>::infinity(),
                                                     std::numeric_limits<double>::denorm_min()};
        const int pick = below(static_cast<int>(kEdges.size()) + 1);
        if (pick < static_cast<int>(kEdges.size())) {
            return kEdges[pick];
        }
        const auto bits = static_cast<std::uint64_t>(integer());
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A double out of a float's range becomes the infinity of its sign, since converting it
    // would be undefined.
    float realFloat() {
        const double value = real();
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
            const float infinity = std::numeric_limits<float>::infinity();
            return std::signbit(value) ? -infinity : infinity;
        }
        return static_cast<float>(value);
    }

  private:
    std::string_view bytes_;
};

std::string tableName(Choices& in) {
    return in.usually({"PlayerObjects"});
}
std::string indexName(Choices& in) {
    return in.usually({"ByScore", "ByUsername"});
}
// A few keys that many inputs share, so that loads, saves and deletes meet earlier creates;
// the signed-in players' own keys are not words.
std::string objectKey(Choices& in) {
    return in.usually({"k1", "k2", "k3", "fuzz-user", "other-user"});
}

void fillProperties(Choices& in, int depth,
                    google::protobuf::RepeatedPtrField<messages::ObjectProperty>& properties);
void fillValue(Choices& in, int depth, messages::ValueObject& value);

// A value of a kind that the indexes hold (a text, a number, a boolean or a date), as the
// client sends it, or else any value; often the kind that the named index holds.
void fillIndexedValue(Choices& in, messages::ValueObject& value, std::string_view index = {}) {
    int kind = in.below(6);
    if (in.flag()) {
        if (index == "ByUsername") {
            kind = 0;
        } else if (index == "ByScore") {
            kind = 1 + kind % 2;
        }
    }
    switch (kind) {
        case 0:
            value.set_value_type(messages::STRING);
            value.set_string(in.usually({"fb1", "fb2", ""}));
            break;
        case 1:
            value.set_value_type(messages::INT);
            value.set_int32(static_cast<std::int32_t>(in.integer()));
            break;
        case 2:
            value.set_value_type(messages::DOUBLE);
            value.set_double_(in.real());
            break;
        case 3:
            value.set_value_type(messages::BOOL);
            value.set_bool_(in.flag());
            break;
        case 4:
            value.set_value_type(messages::DATETIME);
            value.set_date_time(in.integer());
            break;
        default:
            fillValue(in, 2, value);
    }
}

// A value of any type, usually with the field its type names, sometimes with others or none,
// nesting arrays and objects a few levels deep.
void fillValue(Choices& in, int depth, messages::ValueObject& value) {
    const int type = in.below(messages::ValueType_ARRAYSIZE + 1);
    if (type < messages::ValueType_ARRAYSIZE) {
        value.set_value_type(static_cast<messages::ValueType>(type));
    }
    const int fields = in.byte();
    const bool typed = (fields & 1) == 0;
    auto wants = [&](int which, int bit) {
        return typed ? type == which : ((fields >> bit) & 1) != 0;
    };
    if (wants(messages::STRING, 1)) {
        value.set_string(in.text());
    }
    if (wants(messages::INT, 2)) {
        value.set_int32(static_cast<std::int32_t>(in.integer()));
    }
    if (wants(messages::UINT, 3)) {
        value.set_u_int(static_cast<std::uint32_t>(in.integer()));
    }
    if (wants(messages::LONG, 4)) {
        value.set_long_(in.integer());
    }
    if (wants(messages::BOOL, 5)) {
        value.set_bool_(in.flag());
    }
    if (wants(messages::FLOAT, 6)) {
        value.set_float_(in.realFloat());
    }
    if (wants(messages::DOUBLE, 7)) {
        value.set_double_(in.real());
    }
    if (wants(messages::BYTEARRAY, 1)) {
        value.set_byte_array(in.raw(16));
    }
    if (wants(messages::DATETIME, 2)) {
        value.set_date_time(in.integer());
    }
    if (depth < 3 && wants(messages::ARRAY, 3)) {
        for (int i = 0, n = in.below(4); i < n; ++i) {
            auto* element = value.add_array_properties();
            element->set_index(in.flag() ? i : static_cast<std::int32_t>(in.integer()));
            if (in.below(4) != 0) {
                fillValue(in, depth + 1, *element->mutable_value());
            }
        }
    }
    if (depth < 3 && wants(messages::OBJ, 4)) {
        fillProperties(in, depth + 1, *value.mutable_object_properties());
    }
}

// Named values; a property without a value is a removal in a change set.
void fillProperties(Choices& in, int depth,
                    google::protobuf::RepeatedPtrField<messages::ObjectProperty>& properties) {
    for (int i = 0, n = in.below(5); i < n; ++i) {
        auto* property = properties.Add();
        property->set_name(in.usually({"score", "username", "name", "foto"}));
        // The indexed properties often get a value that puts the object into their index.
        const std::string_view index = property->name() == "score"      ? "ByScore"
                                       : property->name() == "username" ? "ByUsername"
                                                                        : "";
        const int kind = in.below(5);
        if (kind == 1 || kind == 2) {
            fillIndexedValue(in, *property->mutable_value(), index);
        } else if (kind > 2) {
            fillValue(in, depth, *property->mutable_value());
        }
    }
}

void fillIndexValues(Choices& in, std::string_view index,
                     google::protobuf::RepeatedPtrField<messages::ValueObject>& values) {
    // The indexes have one property: mostly none or one value, sometimes too many.
    const int pick = in.below(8);
    for (int i = 0, n = pick < 6 ? pick % 2 : pick - 4; i < n; ++i) {
        fillIndexedValue(in, *values.Add(), index);
    }
}

void fillIds(Choices& in, google::protobuf::RepeatedPtrField<messages::BigDBObjectId>& ids) {
    for (int i = 0, n = in.below(4); i < n; ++i) {
        auto* id = ids.Add();
        id->set_table(tableName(in));
        for (int k = 0, keys = in.below(4); k < keys; ++k) {
            id->add_keys(objectKey(in));
        }
    }
}

std::string versionFor(Server& s, Choices& in) {
    if (!s.versions.empty() && in.flag()) {
        return s.versions[in.byte() % s.versions.size()];
    }
    return in.text();
}

std::int32_t limitOf(Choices& in) {
    return in.below(4) == 0 ? static_cast<std::int32_t>(in.integer()) : 1 + in.below(100);
}

// The args of each database method, built from the input. A method of the service without its
// overload here does not compile: every one of the table is fuzzed.
void fillArgs(Server&, Choices& in, messages::CreateObjectsArgs& args) {
    for (int i = 0, n = in.below(4); i < n; ++i) {
        auto* object = args.add_objects();
        object->set_table(tableName(in));
        object->set_key(objectKey(in));
        fillProperties(in, 0, *object->mutable_properties());
    }
    args.set_load_existing(in.flag());
}

void fillArgs(Server&, Choices& in, messages::LoadObjectsArgs& args) {
    fillIds(in, *args.mutable_object_ids());
}

void fillArgs(Server& s, Choices& in, messages::SaveObjectChangesArgs& args) {
    args.set_lock_type(static_cast<messages::LockType>(in.below(messages::LockType_ARRAYSIZE)));
    for (int i = 0, n = in.below(4); i < n; ++i) {
        auto* changeset = args.add_changesets();
        changeset->set_table(tableName(in));
        changeset->set_key(objectKey(in));
        if (in.flag()) {
            changeset->set_only_if_version(versionFor(s, in));
        }
        fillProperties(in, 0, *changeset->mutable_changes());
        changeset->set_full_overwrite(in.below(4) == 0);
    }
    args.set_create_if_missing(in.flag());
}

void fillArgs(Server&, Choices& in, messages::DeleteObjectsArgs& args) {
    fillIds(in, *args.mutable_object_ids());
}

void fillArgs(Server&, Choices& in, messages::LoadMatchingObjectsArgs& args) {
    args.set_table(tableName(in));
    args.set_index(indexName(in));
    fillIndexValues(in, args.index(), *args.mutable_index_value());
    args.set_limit(limitOf(in));
}

void fillArgs(Server&, Choices& in, messages::LoadIndexRangeArgs& args) {
    args.set_table(tableName(in));
    args.set_index(indexName(in));
    fillIndexValues(in, args.index(), *args.mutable_start_index_value());
    fillIndexValues(in, args.index(), *args.mutable_stop_index_value());
    args.set_limit(limitOf(in));
}

void fillArgs(Server&, Choices& in, messages::DeleteIndexRangeArgs& args) {
    args.set_table(tableName(in));
    args.set_index(indexName(in));
    fillIndexValues(in, args.index(), *args.mutable_start_index_value());
    fillIndexValues(in, args.index(), *args.mutable_stop_index_value());
}

void fillArgs(Server&, Choices&, messages::LoadMyPlayerObjectArgs&) {}

// The database methods: the rows of the table's BigDB service, in its order.
constexpr bool isDatabaseMethod(const velloro::api::MethodRow& row) {
    return row.service == "BigDB";
}
constexpr auto kDatabaseMethods = [] {
    std::array<int, std::ranges::count_if(velloro::api::kMethodRows, isDatabaseMethod)> numbers{};
    std::size_t at = 0;
    for (const velloro::api::MethodRow& row : velloro::api::kMethodRows) {
        if (isDatabaseMethod(row)) {
            numbers[at++] = row.number;
        }
    }
    return numbers;
}();

// The message part of a framed answer when it is an output message.
std::optional<std::string_view> outputOf(std::string_view framed) {
    const std::optional<velloro::ResponseFrame> frame = velloro::ResponseFrame::parse(framed);
    if (!frame || !frame->isOutput) {
        return std::nullopt;
    }
    return frame->message;
}

void remember(std::vector<std::string>& kept, std::string value, std::size_t most) {
    if (kept.size() >= most) {
        kept.erase(kept.begin());
    }
    kept.push_back(std::move(value));
}

// Keeps the versions that an answer hands out, so later saves may name a current one: those of
// a save, and those of the objects that an answer holds.
void keepVersions(Server& s, const messages::SaveObjectChangesOutput& saved) {
    for (const auto& version : saved.versions()) {
        remember(s.versions, version, 8);
    }
}

template <typename Output>
void keepVersions(Server& s, const Output& answer) {
    if constexpr (requires { answer.objects(); }) {
        for (const auto& object : answer.objects()) {
            remember(s.versions, object.version(), 8);
        }
    }
}

// Posts a call through the HTTP routes, as a client's request arrives.
std::string postApi(Server& s, int method, std::string body, const std::string& token) {
    ServerRequest request{http::verb::post, "/api/" + std::to_string(method), 11};
    request.set(http::field::host, "127.0.0.1");
    request.set("playertoken", token);
    request.body() = std::move(body);
    request.prepare_payload();
    return s.routes.handle(request).body();
}

// One database method: its number, its args built from the input, and what its answer hands
// out kept.
struct DatabaseMethod {
    int number;
    std::string (*args)(Server&, Choices&);
    void (*keep)(Server&, std::string_view framed);
};

template <int Number>
constexpr DatabaseMethod databaseMethod() {
    using Method = velloro::api::Method<Number>;
    return {
        Number,
        [](Server& s, Choices& in) {
            typename Method::Args args;
            fillArgs(s, in, args);
            return velloro::encodeRequestBody(args);
        },
        [](Server& s, std::string_view framed) {
            typename Method::Output answer;
            const auto output = outputOf(framed);
            if (output && answer.ParseFromArray(output->data(), static_cast<int>(output->size()))) {
                keepVersions(s, answer);
            }
        }};
}

template <std::size_t... Index>
constexpr std::array<DatabaseMethod, sizeof...(Index)> databaseMethods(
    std::index_sequence<Index...>) {
    return {databaseMethod<kDatabaseMethods[Index]>()...};
}
constexpr auto kDatabaseCalls =
    databaseMethods(std::make_index_sequence<kDatabaseMethods.size()>());

void callDatabase(Server& s, std::uint8_t flags, std::uint8_t which, std::string_view rest) {
    const DatabaseMethod& method = kDatabaseCalls[which % kDatabaseCalls.size()];
    const std::string& token = s.players[(which / kDatabaseCalls.size()) % s.players.size()];
    Choices in(rest);
    std::string body = method.args(s, in);
    const std::string answer = (flags & 16)
                                   ? postApi(s, method.number, std::move(body), token)
                                   : s.dispatcher.dispatch(s.env, method.number, body, token);
    method.keep(s, answer);
}

// A sign-in with well-formed args: the plain connect (signed correctly or not) or a simple
// user's register or connect. A token it hands out joins the players.
void signIn(Server& s, std::uint8_t which, std::string_view rest) {
    Choices in(rest);
    std::string body;
    int method = method::kConnect;
    switch (which % 3) {
        case 0: {
            messages::ConnectArgs args;
            args.set_game_id(in.below(8) == 7 ? in.text() : s.game.gameId);
            args.set_connection_id(in.below(8) == 7 ? in.text() : kConnection);
            args.set_user_id(in.text());
            args.set_auth(in.below(4) == 3 ? in.text()
                                           : hmacSha256Hex(kConnectionSecret, args.user_id()));
            body = velloro::encodeRequestBody(args);
            break;
        }
        case 1: {
            method = method::kSimpleRegister;
            messages::SimpleRegisterArgs args;
            args.set_game_id(s.game.gameId);
            args.set_username(in.text());
            args.set_password(in.text());
            if (in.flag()) {
                args.set_email(in.text() + "@example.org");
            }
            body = velloro::encodeRequestBody(args);
            break;
        }
        default: {
            method = method::kSimpleConnect;
            messages::SimpleConnectArgs args;
            args.set_game_id(s.game.gameId);
            args.set_username_or_email(in.text());
            args.set_password(in.text());
            body = velloro::encodeRequestBody(args);
        }
    }
    const std::string answer = s.dispatcher.dispatch(s.env, method, body, std::nullopt);
    const auto output = outputOf(answer);
    messages::ConnectOutput signedIn;  // every sign-in output starts with the token in field 1
    if (output && signedIn.ParseFromArray(output->data(), static_cast<int>(output->size())) &&
        !signedIn.token().empty()) {
        if (s.players.size() >= kMaxPlayers) {
            s.players.erase(s.players.begin() + 2);
        }
        s.players.push_back(signedIn.token());
    }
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
    } else if (data[0] & 8) {
        if (data[0] & 32) {
            signIn(s, data[1], rest);
        } else {
            callDatabase(s, data[0], data[1], rest);
        }
    } else {
        callApi(s, data[0], data[1], rest);
    }
    return 0;
}
