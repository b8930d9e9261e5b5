#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/Arg.h"
#include "bridge/generated/VelloroRegistrationError.h"
#include "bridge/generated/messages/connect.pb.h"
#include "bridge/utils/HTTPChannel.h"

namespace velloro::generated {

// The RPC layer of the sign-in family (API methods 400 to 421): one operation per method, each
// sending its args message on the pre-session channel and handing on the output, or a typed
// error delivered by the shared rule.
class QuickConnect {
  public:
    template <typename Output>
    using OutputCallback = std::function<void(const Output&)>;

    explicit QuickConnect(std::shared_ptr<HTTPChannel> channel);
    virtual ~QuickConnect() = default;

    void simpleConnect(const messages::SimpleConnectArgs& args,
                       OutputCallback<messages::SimpleConnectOutput> callback,
                       ErrorCallback errorHandler);
    // A refusal arrives as a VelloroRegistrationError (passed as its VelloroError base).
    void simpleRegister(const messages::SimpleRegisterArgs& args,
                        OutputCallback<messages::SimpleRegisterOutput> callback,
                        ErrorCallback errorHandler);
    void kongregateConnect(const messages::KongregateConnectArgs& args,
                           OutputCallback<messages::KongregateConnectOutput> callback,
                           ErrorCallback errorHandler);
    void facebookOAuthConnect(const messages::FacebookOAuthConnectArgs& args,
                              OutputCallback<messages::FacebookOAuthConnectOutput> callback,
                              ErrorCallback errorHandler);

    // Asks for a captcha picture of this size; the callback gets its key and address.
    void simpleGetCaptcha(const std::string& gameId, int width, int height,
                          CaptchaCallback callback, ErrorCallback errorHandler);
    // Starts the password recovery of a simple user.
    void simpleRecoverPassword(const std::string& gameId, const std::string& usernameOrEmail,
                               DoneCallback callback, ErrorCallback errorHandler);
    // Signs in a Steam identity; the caller gets the raw output and makes no Client of it.
    void steamConnect(const std::string& gameId, const std::string& steamAppId,
                      const std::string& steamSessionTicket, const TextList& playerInsightSegments,
                      const std::string& clientAPI,
                      const google::protobuf::RepeatedPtrField<messages::KeyValuePair>& clientInfo,
                      OutputCallback<messages::SteamConnectOutput> callback,
                      ErrorCallback errorHandler);

  protected:
    const std::shared_ptr<HTTPChannel>& channel() const { return channel_; }

  private:
    std::shared_ptr<HTTPChannel> channel_;
};

}  // namespace velloro::generated
