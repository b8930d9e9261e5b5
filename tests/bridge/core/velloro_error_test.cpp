/*
 * Checks how a client error gets its type from a numeric code, and how it reaches the caller
 * through a callback or as an exception. A type is itself a VelloroError constant, while code and
 * message belong to the single error. A registration error adds the complaints about single form
 * fields.
 */
#include <gtest/gtest.h>

#include "bridge/generated/VelloroError.h"
#include "bridge/generated/VelloroRegistrationError.h"
#include "bridge/generated/messages/connect.pb.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/EventLoop.h"

namespace velloro {
namespace {

TEST(VelloroErrorTypes, TypedConstructionLooksTheCodeUp) {
    // Codes without a constant, here 53, 91 and -1, fall back to GeneralError as their type, but
    // the error still reports the code it was given.
    const struct {
        int code;
        const VelloroError& type;
    } cases[] = {
        {0, VelloroError::UnsupportedMethod()},
        {2, VelloroError::InternalError()},
        {19, VelloroError::RoomIsFull()},
        {33, VelloroError::StaleVersion()},
        {52, VelloroError::DirectPurchaseNotSupportedByProvider()},
        {53, VelloroError::GeneralError()},  // the gap between 52 and 54
        {54, VelloroError::BuyingCoinsNotSupportedByProvider()},
        {90, VelloroError::InvalidSegment()},
        {91, VelloroError::GeneralError()},
        {-1, VelloroError::GeneralError()},
    };
    for (const auto& c : cases) {
        const VelloroError error("from the backend", c.code);
        EXPECT_TRUE(error.type() == c.type) << c.code;
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), "from the backend");
        EXPECT_EQ(error.name(), "VelloroError");
    }
}

TEST(VelloroErrorTypes, TheFiftyConstantsHaveDistinctCodesAndCanonicalTexts) {
    int known = 0;
    // The range reaches past the known codes on both sides, so a constant added or lost within it
    // changes the count. Codes without a constant give null.
    for (int code = -5; code < 200; ++code) {
        if (const VelloroError* constant = VelloroError::typeForCode(code)) {
            ++known;
            EXPECT_EQ(constant->code(), code);
            EXPECT_FALSE(constant->message().empty());
            EXPECT_TRUE(constant->type() == VelloroError::GeneralError());
        }
    }
    EXPECT_EQ(known, 50);
    EXPECT_EQ(VelloroError::RoomIsFull().message(),
              "The room already has the maxmium amount of users in it.");
    EXPECT_FALSE(VelloroError::RoomIsFull() == VelloroError::UnknownRoom());
}

TEST(VelloroErrorTypes, PlainConstructionKeepsGeneralError) {
    // Code 2 would select InternalError in the typed constructor; plain skips that lookup and only
    // stores the number.
    const VelloroError plain = VelloroError::plain("Parsed stage is not attached", 2);
    EXPECT_TRUE(plain.type() == VelloroError::GeneralError());
    EXPECT_FALSE(plain.type() == VelloroError::InternalError());
    EXPECT_EQ(plain.code(), 2);
}

TEST(VelloroErrorDelivery, TheErrorCallbackWinsElseItIsRaised) {
    int delivered = 0;
    EXPECT_NO_THROW(deliverError(VelloroError("x", 17), [&](const VelloroError&) { ++delivered; }));
    EXPECT_EQ(delivered, 1);
    // An empty callback makes deliverError throw the error instead.
    EXPECT_THROW(deliverError(VelloroError("x", 17), {}), VelloroError);
}

TEST(VelloroErrorDelivery, ARaiseFromACompletionEndsOnlyThatCompletion) {
    platform::runtime::EventLoop loop(std::make_shared<platform::runtime::ManualClock>());
    int after = 0;
    loop.post([] { deliverError(VelloroError("no callback", 22), {}); });
    loop.post([&] { ++after; });
    // Both tasks run in this one pass: the exception of the first must neither leave runOnce nor
    // keep the second from running.
    EXPECT_NO_THROW(loop.runOnce());
    EXPECT_EQ(after, 1);
}

TEST(VelloroRegistrationErrorTest, CarriesTheFourComplaintsInOrder) {
    messages::SimpleRegisterError message;
    message.set_error_code(24);
    message.set_message("bad data");
    message.set_username_error("taken");
    message.set_email_error("malformed");
    const VelloroRegistrationError error = VelloroRegistrationError::fromMessage(message);
    EXPECT_EQ(error.message(), "bad data");
    EXPECT_EQ(error.code(), 24);
    EXPECT_EQ(error.usernameError(), "taken");
    // The password and captcha complaints were not set in the message, so they read as empty
    // strings.
    EXPECT_EQ(error.passwordError(), "");
    EXPECT_EQ(error.emailError(), "malformed");
    EXPECT_EQ(error.captchaError(), "");
    EXPECT_TRUE(error.type() == VelloroError::InvalidRegistrationData());
    // raise must throw the derived type; thrown as a plain VelloroError, the field complaints
    // would be lost to the catcher.
    EXPECT_THROW(error.raise(), VelloroRegistrationError);
}

}  // namespace
}  // namespace velloro
