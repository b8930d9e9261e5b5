/*
 * Signs in to the backend and turns the library's callbacks into calls that block. Each operation
 * sets a local `done` flag from its callbacks while runUntil turns the runtime's loop, and so its
 * result is there when the call returns. signIn must succeed before a command uses client(), which
 * dereferences the pointer stored here.
 */
#include "Session.h"

#include <iostream>

#include <velloro/velloro.h>

namespace velloro_cli {

using velloro::VelloroError;

namespace {

velloro::ClientSettings cliSettings(std::string apiBaseUrl, std::string caFile) {
    velloro::ClientSettings settings;
    settings.apiBaseUrl = std::move(apiBaseUrl);
    settings.caFile = std::move(caFile);
    settings.clientAPI = "velloro-cli";
    return settings;
}

}  // namespace

Session::Session(std::string apiBaseUrl, std::string gameId, std::string caFile)
    : gameId_(std::move(gameId)),
      runtime_(cliSettings(std::move(apiBaseUrl), std::move(caFile))),
      stage_(velloro::headlessStage()) {}

// Members are destroyed in reverse order of declaration: the client first, then the stage, and the
// runtime after both.
Session::~Session() = default;

void Session::printError(const VelloroError& error) {
    std::cerr << "error " << error.code() << " " << error.typeName() << ": " << error.message()
              << "\n";
    // A refused registration also carries a complaint per field; only those with text are printed,
    // indented under the main line.
    if (const auto* refused = dynamic_cast<const velloro::VelloroRegistrationError*>(&error)) {
        const std::pair<const char*, const std::string*> complaints[] = {
            {"username", &refused->usernameError()},
            {"password", &refused->passwordError()},
            {"email", &refused->emailError()},
            {"captcha", &refused->captchaError()},
        };
        for (const auto& [field, text] : complaints) {
            if (!text->empty()) {
                std::cerr << "  " << field << ": " << *text << "\n";
            }
        }
    }
}

bool Session::signIn(const SignIn& how) {
    bool done = false;
    bool failed = false;
    const velloro::ClientCallback onClient = [&](std::shared_ptr<velloro::Client> client) {
        client_ = std::move(client);
        done = true;
    };
    // Does the same as onClient; the Facebook call merely hands over an extra string, which is not
    // needed here.
    const velloro::FacebookClientCallback onFacebook = [&](std::shared_ptr<velloro::Client> client,
                                                           const std::string&) {
        client_ = std::move(client);
        done = true;
    };
    const velloro::ErrorCallback onError = [&](const VelloroError& error) {
        printError(error);
        failed = true;
        done = true;
    };
    // An error can be thrown by the call itself as well as reported to onError; both are printed
    // alike and give false.
    try {
        const auto quickConnect = velloro::Velloro::quickConnect();
        switch (how.method) {
            case SignIn::Method::Simple:
                quickConnect.simpleConnect(stage_, gameId_, how.user, how.password,
                                           velloro::TextList{}, onClient, onError);
                break;
            case SignIn::Method::Register:
                quickConnect.simpleRegister(stage_, gameId_, how.user, how.password, how.email,
                                            velloro::Arg{}, velloro::Arg{}, velloro::ValueMap{},
                                            velloro::Arg{}, velloro::TextList{}, onClient, onError);
                break;
            case SignIn::Method::Facebook:
                quickConnect.facebookOAuthConnect(stage_, gameId_, how.facebookToken, "",
                                                  velloro::TextList{}, onFacebook, onError);
                break;
            case SignIn::Method::None:
                std::cerr << "no sign-in method given\n";
                // Returns before the loop, since no request was started and nothing would ever set
                // `done`.
                return false;
        }
    } catch (const VelloroError& error) {
        printError(error);
        return false;
    }
    runUntil(done);
    // Being done is not enough: onError sets `done` too, and a callback could have brought an
    // empty pointer.
    return !failed && client_ != nullptr;
}

// `done` has to be a reference, because the loop must see the change a callback makes while it
// runs. The caller's flag must outlive the call.
void Session::runUntil(const bool& done) {
    // A command waits as long as its work takes: the user ends it.
    runtime_.runUntil([&] { return done; }, std::chrono::milliseconds::max());
}

}  // namespace velloro_cli
