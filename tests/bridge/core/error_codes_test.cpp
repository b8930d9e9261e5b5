#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "bridge/generated/ErrorCodes.h"
#include "bridge/generated/VelloroError.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/ResponseFrame.h"
#include "server/rpc/RpcFraming.h"

namespace velloro {
namespace {

// Every code the devserver can answer with, as its answer reaches the client: framed with a new
// token, taken apart by the client's decoder and read as the client's typed error.
TEST(ErrorCodeAgreement, EveryCodeTheServerSendsReachesTheClientAsTheTypeOfItsName) {
    const struct {
        devserver::ErrorCode code;
        std::string_view name;
    } sent[] = {
#define SENT_CODE(CODE, NAME, SENDER, TEXT) \
    VELLORO_IF_SENT(SENDER, {devserver::ErrorCode::NAME, #NAME}, )
        VELLORO_ERROR_CODES(SENT_CODE)
#undef SENT_CODE
    };
    for (const auto& [code, name] : sent) {
        SCOPED_TRACE(name);
        devserver::RpcReply reply = devserver::RpcReply::error(code, "the server's own text");
        reply.token = "next-token";
        const std::string body = devserver::frameReply(reply);

        const std::optional<ResponseFrame> frame = ResponseFrame::parse(body);
        ASSERT_TRUE(frame.has_value());
        EXPECT_FALSE(frame->isOutput);
        EXPECT_EQ(frame->token, "next-token");
        messages::ConnectError message;
        ASSERT_TRUE(message.ParseFromString(std::string(frame->message)));
        const VelloroError error = errorFromMessage(message);
        EXPECT_EQ(error.typeName(), name);
        EXPECT_EQ(error.message(), "the server's own text");
    }
}

// The client knows more codes than the devserver sends (a hosted backend's, its own checks'); each
// row is a type constant with the row's name and text either way.
TEST(ErrorCodeAgreement, EveryRowIsAClientTypeConstantWithItsNameAndText) {
    for (const errors::ErrorRow& row : errors::kErrorRows) {
        SCOPED_TRACE(row.name);
        const VelloroError typed("from the backend", row.code);
        EXPECT_TRUE(typed.type().isTypeConstant());
        EXPECT_EQ(typed.typeName(), row.name);
        EXPECT_EQ(typed.type().code(), row.code);
        EXPECT_EQ(typed.type().message(), row.text);
    }
}

}  // namespace
}  // namespace velloro
