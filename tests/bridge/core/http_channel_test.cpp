/*
 * Follows a call through the HTTP channel, from the encoded request to the function that receives
 * the outcome. The channel posts the arguments to its base address plus the method number, then
 * splits the answer into an optional token, a status byte and a message, and runs either the
 * success or the failure function. It keeps the token between calls and sends it as a header, so
 * the order of answers matters to later posts. The tests answer recorded posts by index on a fake
 * transport, often with raw bytes; the last one uses a real loopback socket instead.
 */
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "FakeTransport.h"
#include "bridge/generated/ApiEncoding.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/generated/messages/bigdb.pb.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/generated/messages/multiplayer.pb.h"
#include "bridge/generated/messages/values.pb.h"
#include "bridge/utils/HTTPChannel.h"
#include "bridge/utils/ResponseFrame.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"

namespace velloro {
namespace {

using messages::FacebookOAuthConnectError;
using messages::FacebookOAuthConnectOutput;
using testing::FakeTransport;

// Taking ints allows values such as 0xff, which would be a narrowing error in a list of char where
// char is signed. Building the string byte by byte also keeps zero bytes, at which a plain literal
// would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// One channel on a fake transport, with the outcome of every call it made.
struct ChannelFixture {
    // Must stay declared before channel: members are initialized in declaration order, and the
    // channel's initializer reads this pointer.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    HTTPChannel channel{"http://127.0.0.1:8180/api", transport};
    int successes = 0;
    int failures = 0;
    FacebookOAuthConnectOutput lastOutput;
    FacebookOAuthConnectError lastError;

    // The defaults serve tests that care only about the answer. The functions capture this, so the
    // fixture has to outlive its pending calls, and the last results are overwritten by each new
    // one.
    void call(int method = 418,
              const google::protobuf::Message& args = messages::FacebookOAuthConnectArgs()) {
        channel.request<FacebookOAuthConnectOutput, FacebookOAuthConnectError>(
            method, args,
            [this](const FacebookOAuthConnectOutput& output) {
                ++successes;
                lastOutput = output;
            },
            [this](const FacebookOAuthConnectError& error) {
                ++failures;
                lastError = error;
            });
    }
};

TEST(HttpChannelRequest, PostsToTheMethodNumberWithTheEncodedArgs) {
    ChannelFixture f;
    messages::FacebookOAuthConnectArgs args;
    args.set_game_id("g1");
    f.call(418, args);
    ASSERT_EQ(f.transport->posts.size(), 1u);
    EXPECT_EQ(f.transport->posts[0].url, "http://127.0.0.1:8180/api/418");
    // 0x0a is the tag of field 1 with a length, 0x02 is that length, and the two letters follow.
    EXPECT_EQ(f.transport->posts[0].body, bytes({0x0a, 0x02, 'g', '1'}));
    EXPECT_FALSE(f.transport->posts[0].header("playertoken"));
    // Nothing has been answered yet, so neither function may have run.
    EXPECT_EQ(f.successes + f.failures, 0);
}

TEST(HttpChannelRequest, AMessageWithoutFieldsGoesOutAsFieldOneZero) {
    ChannelFixture f;
    f.call(103, messages::LoadMyPlayerObjectArgs());
    EXPECT_EQ(f.transport->posts[0].url, "http://127.0.0.1:8180/api/103");
    // 0x08 is the tag of field 1 as a varint, (1 << 3) | 0, and 0x00 is its value. The body is
    // therefore not empty even though the message has nothing to say.
    EXPECT_EQ(f.transport->posts[0].body, bytes({0x08, 0x00}));
}

TEST(ApiEncoding, NumbersAndBooleansAreAlwaysWrittenTextsOnlyWhenSet) {
    messages::SimpleGetCaptchaArgs captcha;  // no game id, width and height never set
    // 0x10 and 0x18 are the tags of fields 2 and 3, each followed by its zero. The game id, field
    // 1, is missing here but appears below as 0x0a 0x00 once it is set, even to an empty text.
    EXPECT_EQ(encodeRequestBody(captcha), bytes({0x10, 0x00, 0x18, 0x00}));
    captcha.set_game_id("");
    EXPECT_EQ(encodeRequestBody(captcha), bytes({0x0a, 0x00, 0x10, 0x00, 0x18, 0x00}));

    messages::ConnectOutput output;  // the bool of a nested-free message is written as false
    EXPECT_EQ(encodeApiMessage(output), bytes({0x18, 0x00}));
}

TEST(ApiEncoding, AValueWritesEveryNumberFieldWithNaNForUnusedReals) {
    messages::ObjectProperty property;
    property.set_name("n");
    property.mutable_value()->set_value_type(messages::INT);
    property.mutable_value()->set_int32(5);
    // Decoding with the plain protobuf parser shows through the has_ checks which fields were
    // really on the wire. Only the type and int32 were set above, so the other numbers come from
    // the encoder.
    messages::ObjectProperty decoded;
    ASSERT_TRUE(decoded.ParseFromString(encodeApiMessage(property)));
    const messages::ValueObject& value = decoded.value();
    EXPECT_TRUE(value.has_u_int() && value.has_long_() && value.has_bool_() &&
                value.has_date_time() && value.has_float_() && value.has_double_());
    EXPECT_TRUE(std::isnan(value.float_()));
    EXPECT_TRUE(std::isnan(value.double_()));
    // Texts and bytes get no default, so a reader can tell an unset one from an empty one.
    EXPECT_FALSE(value.has_string());
    EXPECT_FALSE(value.has_byte_array());
}

// The encoder adds the defaults to what the generated encoder wrote; the reference is a copy of
// the message with every missing number, enum and boolean set, nested ones included.
TEST(ApiEncoding, TheEncodingIsThatOfTheCompletedMessage) {
    std::vector<std::unique_ptr<google::protobuf::Message>> cases;
    cases.push_back(std::make_unique<messages::LoadMyPlayerObjectArgs>());
    {
        auto range = std::make_unique<messages::LoadIndexRangeArgs>();
        range->set_table("PlayerObjects");
        range->set_index("ByScore");
        // Neither value in this range has its type set, so the enum has to be filled in inside
        // nested messages too.
        range->add_start_index_value()->set_int32(-7);
        range->add_stop_index_value()->set_string("z");
        cases.push_back(std::move(range));
    }
    {
        // Nested changes: an object inside an array inside an object, a removal marker (a
        // property with a name and no value), and numbers set out of field order.
        auto save = std::make_unique<messages::SaveObjectChangesArgs>();
        save->set_create_if_missing(true);
        auto* changes = save->add_changesets();
        changes->set_table("PlayerObjects");
        changes->set_key("k");
        // The value is a nested message and not a scalar, so it must stay missing. Adding one
        // would turn the removal into a change.
        auto* removed = changes->add_changes();
        removed->set_name("gone");
        auto* tags = changes->add_changes();
        tags->set_name("tags");
        tags->mutable_value()->set_value_type(messages::ARRAY);
        auto* entry = tags->mutable_value()->add_array_properties();
        entry->set_index(2);
        entry->mutable_value()->set_value_type(messages::OBJ);
        auto* inner = entry->mutable_value()->add_object_properties();
        inner->set_name("x");
        // The type is set after the number although it has the lower field number. The encoded
        // bytes must not depend on the order of the setters.
        inner->mutable_value()->set_double_(0.5);
        inner->mutable_value()->set_value_type(messages::DOUBLE);
        // A changeset left blank: its length prefix has to count whatever defaults are added
        // inside it.
        save->add_changesets();
        cases.push_back(std::move(save));
    }
    {
        auto room = std::make_unique<messages::CreateJoinRoomArgs>();
        room->set_room_type("Play");
        auto* pair = room->add_join_data();
        pair->set_key("name");
        // A text set to empty is written, unlike one that was never set.
        pair->set_value("");
        cases.push_back(std::move(room));
    }
    for (const auto& message : cases) {
        // New() makes an empty message of the same concrete type, which lets one loop handle the
        // different kinds through the base class.
        const std::unique_ptr<google::protobuf::Message> completed(message->New());
        completed->CopyFrom(*message);
        velloro::completeScalarFields(*completed);
        // Comparing bytes and not decoded fields also holds the encoder to the field order and to
        // the lengths of nested messages.
        EXPECT_EQ(encodeApiMessage(*message), completed->SerializeAsString())
            << message->GetTypeName();
    }
}

TEST(HttpChannelResponse, StatusOneCallsOnlyTheSuccessFunction) {
    ChannelFixture f;
    f.call();
    FacebookOAuthConnectOutput output;
    output.set_user_id("u1");
    // The first 0x00 says that no token follows, and 0x01 marks the rest as an output.
    f.transport->respondRaw(0, bytes({0x00, 0x01}) + output.SerializeAsString());
    EXPECT_EQ(f.successes, 1);
    EXPECT_EQ(f.failures, 0);
    EXPECT_EQ(f.lastOutput.user_id(), "u1");
}

TEST(HttpChannelResponse, StatusZeroCallsOnlyTheFailureFunction) {
    ChannelFixture f;
    f.call();
    FacebookOAuthConnectError error;
    error.set_error_code(12);
    error.set_message("bad token");
    // With status 0 the rest is decoded as the error type, so code and text come from the backend
    // unchanged and without the channel's own prefix.
    f.transport->respondRaw(0, bytes({0x00, 0x00}) + error.SerializeAsString());
    EXPECT_EQ(f.successes, 0);
    EXPECT_EQ(f.failures, 1);
    EXPECT_EQ(f.lastError.error_code(), 12);
    EXPECT_EQ(f.lastError.message(), "bad token");
}

TEST(HttpChannelResponse, AnEmptyErrorMessageHasCodeZeroAndNoText) {
    ChannelFixture f;
    f.call();
    // Two bytes are already a complete frame. The message after them has length zero, which is
    // valid protobuf with no field set, so this counts as an answer from the backend and not as an
    // unreadable one.
    f.transport->respondRaw(0, bytes({0x00, 0x00}));
    EXPECT_EQ(f.failures, 1);
    EXPECT_EQ(f.lastError.error_code(), 0);
    EXPECT_FALSE(f.lastError.has_message());
}

TEST(HttpChannelToken, ReplacedByAnswersAndClearedByAnEmptyOne) {
    ChannelFixture f;
    // The token can be set from outside; from here on the answers decide what becomes of it.
    f.channel.setToken("t0");
    f.call();
    EXPECT_EQ(f.transport->posts[0].header("playertoken"), "t0");

    // flag 0 keeps the token
    f.transport->respondRaw(0, bytes({0x00, 0x01}));
    f.call();
    EXPECT_EQ(f.transport->posts[1].header("playertoken"), "t0");

    // a new token is in place before the success function runs
    std::optional<std::string> seenInside;
    f.channel.request<FacebookOAuthConnectOutput, FacebookOAuthConnectError>(
        418, messages::FacebookOAuthConnectArgs(),
        [&](const FacebookOAuthConnectOutput&) {
            f.call();
            seenInside = f.transport->posts.back().header("playertoken");
        },
        {});
    f.transport->respondOutput(2, FacebookOAuthConnectOutput(), std::string("t1"));
    EXPECT_EQ(seenInside, "t1");

    // flag 1 with length 0 clears it
    f.transport->respondRaw(1, bytes({0x01, 0x00, 0x00, 0x01}));
    f.call();
    EXPECT_FALSE(f.transport->posts.back().header("playertoken"));
}

TEST(HttpChannelToken, AnErrorAnswerAlsoCarriesAToken) {
    ChannelFixture f;
    f.call();
    // The token part comes before the status byte, so it is read the same way whichever function
    // runs afterwards.
    f.transport->respondError(0, FacebookOAuthConnectError(), std::string("fresh"));
    f.call();
    EXPECT_EQ(f.transport->posts[1].header("playertoken"), "fresh");
}

TEST(HttpChannelFailure, TransportAndSecurityFailuresArriveAsCodeZeroWithThePrefix) {
    for (const auto kind :
         {platform::runtime::HttpFailure::Transport, platform::runtime::HttpFailure::Security}) {
        ChannelFixture f;
        f.call();
        // The caller cannot tell the two kinds apart by code: both give 0 and the transport's text
        // behind the prefix.
        f.transport->fail(0, "connection refused", kind);
        EXPECT_EQ(f.failures, 1);
        EXPECT_EQ(f.lastError.error_code(), 0);
        EXPECT_EQ(f.lastError.message(), "[VelloroError] connection refused");
        // Code 0 maps to the type UnsupportedMethod, so a local failure has that type once it is
        // turned into a VelloroError.
        const VelloroError made = errorFromMessage(f.lastError);
        EXPECT_TRUE(made.type() == VelloroError::UnsupportedMethod());
    }
}

TEST(HttpChannelFailure, UnreadableAnswersReachTheFailureFunctionOnce) {
    FacebookOAuthConnectOutput output;
    output.set_token("abc");
    // A well-formed output, used below where only the status byte or the HTTP status is wrong, so
    // that a bad message cannot be the cause of the failure.
    const std::string encoded = output.SerializeAsString();
    // The token length takes two bytes, so 01 00 stops halfway through it. 01 00 05 promises five
    // token bytes and brings two. In 0a 7f, field 1 claims 127 bytes and none follow. The HTTP 500
    // case has a body that would be a success with status 200.
    const struct {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"empty body", "", 200},
        {"cut inside the token length", bytes({0x01, 0x00}), 200},
        {"cut inside the token", bytes({0x01, 0x00, 0x05, 'a', 'b'}), 200},
        {"no status byte", bytes({0x00}), 200},
        {"status 2", bytes({0x00, 0x02}) + encoded, 200},
        {"status 255", bytes({0x00, 0xff}), 200},
        {"output that does not decode", bytes({0x00, 0x01, 0x0a, 0x7f}), 200},
        {"error that does not decode", bytes({0x00, 0x00, 0xff}), 200},
        {"HTTP error status", bytes({0x00, 0x01}) + encoded, 500},
    };
    for (const auto& c : cases) {
        ChannelFixture f;
        f.call();
        f.transport->respondRaw(0, c.body, c.status);
        EXPECT_EQ(f.successes, 0) << c.what;
        // Exactly one failure: a body that breaks off must neither run both functions nor leave
        // the caller without an outcome.
        EXPECT_EQ(f.failures, 1) << c.what;
        EXPECT_EQ(f.lastError.error_code(), 0) << c.what;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(f.lastError.message().rfind("[VelloroError] ", 0), 0u) << c.what;
    }
}

TEST(HttpChannelFailure, ALateSecondEndingIsIgnored) {
    ChannelFixture f;
    f.call();
    f.transport->respondRaw(0, bytes({0x00, 0x01}));
    // The same post is ended a second time. The channel has to remember that the call is over, or
    // the caller would see both a success and a failure.
    f.transport->fail(0, "late");
    EXPECT_EQ(f.successes, 1);
    EXPECT_EQ(f.failures, 0);
}

TEST(HttpChannelBaseUrl, PlainHttpOnlyOnLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.example.com/api", true},
        {"http://127.0.0.1:8180/api", true},
        {"http://127.9.8.7/api", true},
        {"http://localhost:1/api", true},
        {"http://[::1]:8180/api", true},
        {"http://api.example.com/api", false},
        {"http://127.0.0.1.example.com/api", false},
        {"http://128.0.0.1/api", false},
        {"ftp://127.0.0.1/api", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HTTPChannel::isAllowedBaseUrl(c.url), c.allowed) << c.url;
    }
    // The constructor applies the same rule, so a channel with a refused address never comes into
    // being.
    EXPECT_THROW(HTTPChannel("http://api.example.com/api", std::make_shared<FakeTransport>()),
                 VelloroError);
}

TEST(HttpChannelToken, ATokenThatCouldSplitTheHeaderIsNotSent) {
    ChannelFixture f;
    // The line break would end the header and start another one. The token is left out as a whole
    // and not cut at the break, while the request itself still goes out.
    f.channel.setToken("abc\r\nX-Evil: 1");
    f.call();
    EXPECT_FALSE(f.transport->posts[0].header("playertoken"));
}

TEST(ResponseFrame, BuildAndParseAgree) {
    const std::string body = ResponseFrame::build(std::string("tok"), true, "xyz");
    // The flag 1, the token length 3 with its high byte first, the token, the status 1 for an
    // output, then the message. The message has no length of its own and runs to the end of the
    // body.
    EXPECT_EQ(body, bytes({0x01, 0x00, 0x03, 't', 'o', 'k', 0x01, 'x', 'y', 'z'}));
    const auto frame = ResponseFrame::parse(body);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->token, "tok");
    EXPECT_TRUE(frame->isOutput);
    EXPECT_EQ(frame->message, "xyz");
}

}  // namespace
}  // namespace velloro

namespace velloro {
namespace {

// A backend that accepts the connection and never answers: the runtime's time limit ends the
// call, and the caller sees the channel's transport failure.
TEST(HttpChannelTransport, AServerThatNeverAnswersEndsInACodeZeroFailure) {
    // A manual clock lets the test drive the loop's time through runFor below instead of the wall
    // clock.
    platform::runtime::EventLoop loop{std::make_shared<platform::runtime::ManualClock>()};
    // Port 0 lets the system pick a free port, which is read back for the channel's address, so
    // parallel runs do not collide.
    boost::asio::ip::tcp::acceptor silent(loop.io(), {boost::asio::ip::address_v4::loopback(), 0});
    boost::asio::ip::tcp::socket accepted(loop.io());
    // The accepted socket is kept open and never written to. If it were closed, the call would end
    // with a connection error and not by the time limit.
    silent.async_accept(accepted, [](const boost::system::error_code&) {});
    auto http = std::make_shared<platform::runtime::HttpClient>(loop);
    HTTPChannel channel(
        "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/api",
        std::make_shared<RuntimeHttpTransport>(http));
    // Stays empty unless the failure function runs. The success function does nothing, so a
    // success would be caught by the assertion on this value.
    std::optional<VelloroError> failure;
    channel.request<messages::LoadMyPlayerObjectOutput, messages::LoadMyPlayerObjectError>(
        103, messages::LoadMyPlayerObjectArgs(), [](const auto&) {},
        [&](const messages::LoadMyPlayerObjectError& error) {
            failure = VelloroError(error.message(), error.error_code());
        });
    // Connecting needs real socket events, so the loop is turned up to 200 times with at most 10
    // ms each, about two seconds in all, and stops once the connection is accepted.
    for (int i = 0; i < 200 && !accepted.is_open(); ++i) {
        loop.io().run_one_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(accepted.is_open());
    // Runs 1000 ms past the limit for the first byte, so that the limit has certainly been
    // reached.
    loop.runFor(http->limits().firstByteMs + 1000, 100);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 0);
    EXPECT_TRUE(failure->message().starts_with("[VelloroError] ")) << failure->message();
    // The text tells a time limit apart from other transport failures, such as a refused
    // connection, which have the same code and prefix.
    EXPECT_NE(failure->message().find("timed out"), std::string::npos) << failure->message();
}

}  // namespace
}  // namespace velloro
