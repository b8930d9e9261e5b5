/*
 * Signs a player in by one of several routes and hands the caller an opened Client. The direct
 * routes check the stage, sort out omitted optional arguments, fill a request message and send it
 * through the generated base class; the success callback then shows the branding, builds the
 * session values, opens the client and calls the caller back. The popup route posts a form to a
 * browser window instead and waits on a named channel, whose calls handlePopupSignIn matches by
 * communication id before it opens the client. invoke reaches the same methods by name, with
 * loosely typed arguments.
 */
#include "bridge/QuickConnect.h"

#include <chrono>
#include <random>
#include <utility>

#include "bridge/Client.h"
#include "bridge/SessionValues.h"
#include "bridge/utils/Converter.h"
#include "bridge/utils/HTTPChannel.h"
#include "bridge/utils/StageCheck.h"
#include "bridge/utils/Utilities.h"
#include "platform/runtime/Log.h"

namespace velloro {
namespace {

using namespace velloro::messages;
using platform::runtime::Log;
using platform::runtime::logLine;

// A template because the request messages are separate types that share these field names. The
// segments are appended, so it must run once per message.
template <typename Args>
void fillClientFields(Args& args, const TextList& segments, const std::string& clientAPI) {
    for (const std::string& segment : segments) {
        args.add_player_insight_segments(segment);
    }
    args.set_client_api(clientAPI);
    *args.mutable_client_info() = Utilities::toKeyValuePairs(Utilities::currentSystemInfo());
}

// The partner id is a parameter of its own because not every answer type has that field; reading
// it here would stop the template from compiling for the Kongregate answer.
template <typename Output>
SessionValues sessionOf(const Output& output, std::string partnerId) {
    SessionValues session;
    session.token = output.token();
    session.userId = output.user_id();
    session.gameFSRedirectMap = output.game_fs_redirect_map();
    session.partnerId = std::move(partnerId);
    session.playerInsightState = output.player_insight_state();
    return session;
}

// A success callback of a sign-in, whichever of the accepted kinds the caller passed.
std::function<void(std::shared_ptr<Client>, const std::string&, const std::string&)>
clientCallbackOf(const Arg& arg) {
    // The narrower callback kinds are wrapped into the widest signature, so the sign-in methods
    // need only one call form. Each wrapper drops the texts that its kind does not take. The inner
    // test is needed because the wrapper itself is never empty, even around an empty callback.
    if (const auto* plain = std::get_if<ClientCallback>(&arg)) {
        return [plain = *plain](std::shared_ptr<Client> client, const std::string&,
                                const std::string&) {
            if (plain)
                plain(std::move(client));
        };
    }
    if (const auto* facebook = std::get_if<FacebookClientCallback>(&arg)) {
        return [facebook = *facebook](std::shared_ptr<Client> client, const std::string& first,
                                      const std::string&) {
            if (facebook)
                facebook(std::move(client), first);
        };
    }
    if (const auto* popup = std::get_if<PopupClientCallback>(&arg)) {
        return *popup;
    }
    // An absent callback gives an empty function, which the success handlers test for before
    // calling.
    if (isAbsent(arg)) {
        return {};
    }
    // The sign-in methods call this before they send anything, so a wrong callback type shows up
    // as an exception at the call and not after the answer.
    throw VelloroError("The argument callback has the wrong type", 1);
}

// Builds from the popup page's two texts the state that the direct routes receive as a message.
// The segments come as "key:value" items separated by commas: "a:1,b" gives a with "1" and b with
// an empty value.
PlayerInsightState insightStateOf(const std::string& playersOnline, const std::string& segments) {
    PlayerInsightState state;
    // A negative count means that the number may not be read, so a missing or unreadable count
    // ends up as PlayerInsight::playersOnline throwing and not as a false zero.
    int online = -1;
    if (!playersOnline.empty()) {
        try {
            // stoi throws both for text without a leading number and for a number too large for
            // int; the handler below covers both.
            online = std::stoi(playersOnline);
        } catch (const std::exception&) {
            online = -1;
        }
    }
    state.set_players_online(online);
    std::string::size_type start = 0;
    while (!segments.empty() && start <= segments.size()) {
        const auto comma = segments.find(',', start);
        // Without a further comma, the length npos - start is still huge and substr cuts it to the
        // rest of the text.
        const std::string item = segments.substr(start, comma - start);
        const auto colon = item.find(':');
        KeyValuePair* pair = state.add_segments();
        // Only the first colon separates, so "k:x:y" gives the key k and the value "x:y". Without
        // a colon, substr(0, npos) takes the whole item as the key.
        pair->set_key(item.substr(0, colon));
        pair->set_value(colon == std::string::npos ? std::string() : item.substr(colon + 1));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return state;
}

// Gives "a,b" for {"a", "b"} and an empty text for an empty list. Items are not escaped, so a
// comma inside one looks like a separator to the reader.
std::string joined(const TextList& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

}  // namespace

QuickConnect::QuickConnect(std::shared_ptr<HTTPChannel> channel, ClientSettings settings)
    : generated::QuickConnect(std::move(channel)), settings_(std::move(settings)) {}

void QuickConnect::simpleConnect(const Arg& stage, const Arg& gameId, const Arg& usernameOrEmail,
                                 const Arg& password, const Arg& playerInsightSegments,
                                 const Arg& callback, const Arg& errorHandler) {
    const StageHandle handle = checkStage(stage);
    // The segments may be left out, which moves the callback into their place and the error
    // handler into the callback's. The call is repeated with an empty segments argument and both
    // moved back; as that argument is no function, the repetition goes one level deep.
    if (isFunction(playerInsightSegments)) {
        simpleConnect(stage, gameId, usernameOrEmail, password, {}, playerInsightSegments,
                      callback);
        return;
    }
    SimpleConnectArgs args;
    args.set_game_id(argAs<std::string>(gameId, "gameId"));
    args.set_username_or_email(argAs<std::string>(usernameOrEmail, "usernameOrEmail"));
    args.set_password(argAs<std::string>(password, "password"));
    fillClientFields(args, argAs<TextList>(playerInsightSegments, "playerInsightSegments"),
                     settings_.clientAPI);
    // Only the fact that a password is set goes to the log, never its text.
    Log::debug("QuickConnect - simpleConnect(password set)");
    auto onClient = clientCallbackOf(callback);
    // The qualified name picks the base class method that takes the filled message, not this
    // overload.
    generated::QuickConnect::simpleConnect(
        args,
        [handle, onClient, settings = settings_](const SimpleConnectOutput& output) {
            showBrandingOnce(output.show_branding(), handle);
            auto client = Client::open(sessionOf(output, output.partner_id()), handle, settings);
            if (onClient)
                onClient(std::move(client), {}, {});
        },
        argAs<ErrorCallback>(errorHandler, "errorHandler"));
}

void QuickConnect::simpleRegister(const Arg& stage, const Arg& gameId, const Arg& username,
                                  const Arg& password, const Arg& email, const Arg& captchaKey,
                                  const Arg& captchaValue, const Arg& extraData,
                                  const Arg& partnerId, const Arg& playerInsightSegments,
                                  const Arg& callback, const Arg& errorHandler) {
    const StageHandle handle = checkStage(stage);
    // Two optional arguments can be missing here. The partner id is tested first because, with
    // both left out, the callback stands in its place and an error handler may stand in the
    // segments' place. Testing the segments first would take that error handler for the callback.
    if (isFunction(partnerId)) {
        simpleRegister(stage, gameId, username, password, email, captchaKey, captchaValue,
                       extraData, {}, {}, partnerId, playerInsightSegments);
        return;
    }
    // Only the segments are missing here, so the partner id is kept and the two functions move by
    // one place.
    if (isFunction(playerInsightSegments)) {
        simpleRegister(stage, gameId, username, password, email, captchaKey, captchaValue,
                       extraData, partnerId, {}, playerInsightSegments, callback);
        return;
    }
    SimpleRegisterArgs args;
    args.set_game_id(argAs<std::string>(gameId, "gameId"));
    args.set_username(argAs<std::string>(username, "username"));
    args.set_password(argAs<std::string>(password, "password"));
    args.set_email(argAs<std::string>(email, "email"));
    // The captcha texts and the partner id are set only when given, so the message fields
    // otherwise stay unset.
    if (auto key = optionalText(captchaKey, "captchaKey"))
        args.set_captcha_key(*key);
    if (auto value = optionalText(captchaValue, "captchaValue"))
        args.set_captcha_value(*value);
    *args.mutable_extra_data() =
        Converter::toKeyValueArray(argAs<ValueMap>(extraData, "extraData"));
    if (auto partner = optionalText(partnerId, "partnerId"))
        args.set_partner_id(*partner);
    fillClientFields(args, argAs<TextList>(playerInsightSegments, "playerInsightSegments"),
                     settings_.clientAPI);
    Log::debug("QuickConnect - simpleRegister(password set)");
    auto onClient = clientCallbackOf(callback);
    generated::QuickConnect::simpleRegister(
        args,
        [handle, onClient, settings = settings_](const SimpleRegisterOutput& output) {
            showBrandingOnce(output.show_branding(), handle);
            auto client = Client::open(sessionOf(output, output.partner_id()), handle, settings);
            if (onClient)
                onClient(std::move(client), {}, {});
        },
        argAs<ErrorCallback>(errorHandler, "errorHandler"));
}

void QuickConnect::kongregateConnect(const Arg& stage, const Arg& gameId, const Arg& userId,
                                     const Arg& gameAuthToken, const Arg& playerInsightSegments,
                                     const Arg& callback, const Arg& errorHandler) {
    const StageHandle handle = checkStage(stage);
    // Only the segments are optional on this route, so a single shift is enough.
    if (isFunction(playerInsightSegments)) {
        kongregateConnect(stage, gameId, userId, gameAuthToken, {}, playerInsightSegments,
                          callback);
        return;
    }
    KongregateConnectArgs args;
    args.set_game_id(argAs<std::string>(gameId, "gameId"));
    args.set_user_id(argAs<std::string>(userId, "userId"));
    args.set_game_auth_token(argAs<std::string>(gameAuthToken, "gameAuthToken"));
    fillClientFields(args, argAs<TextList>(playerInsightSegments, "playerInsightSegments"),
                     settings_.clientAPI);
    Log::debug("QuickConnect - kongregateConnect(game auth token set)");
    auto onClient = clientCallbackOf(callback);
    generated::QuickConnect::kongregateConnect(
        args,
        [handle, onClient, settings = settings_](const KongregateConnectOutput& output) {
            showBrandingOnce(output.show_branding(), handle);
            // the Kongregate answer carries no partner id
            auto client = Client::open(sessionOf(output, std::string()), handle, settings);
            if (onClient)
                onClient(std::move(client), {}, {});
        },
        argAs<ErrorCallback>(errorHandler, "errorHandler"));
}

void QuickConnect::facebookOAuthConnect(const Arg& stage, const Arg& gameId, const Arg& accessToken,
                                        const Arg& partnerId, const Arg& playerInsightSegments,
                                        const Arg& callback, const Arg& errorHandler) {
    const StageHandle handle = checkStage(stage);
    // The same order of tests as in simpleRegister: the partner id comes first, since a function
    // in its place means that both optional arguments were left out.
    if (isFunction(partnerId)) {
        facebookOAuthConnect(stage, gameId, accessToken, {}, {}, partnerId, playerInsightSegments);
        return;
    }
    if (isFunction(playerInsightSegments)) {
        facebookOAuthConnect(stage, gameId, accessToken, partnerId, {}, playerInsightSegments,
                             callback);
        return;
    }
    FacebookOAuthConnectArgs args;
    args.set_game_id(argAs<std::string>(gameId, "gameId"));
    args.set_access_token(argAs<std::string>(accessToken, "accessToken"));
    if (auto partner = optionalText(partnerId, "partnerId"))
        args.set_partner_id(*partner);
    fillClientFields(args, argAs<TextList>(playerInsightSegments, "playerInsightSegments"),
                     settings_.clientAPI);
    Log::debug("QuickConnect - facebookOAuthConnect(access token set)");
    auto onClient = clientCallbackOf(callback);
    generated::QuickConnect::facebookOAuthConnect(
        args,
        [handle, onClient, settings = settings_](const FacebookOAuthConnectOutput& output) {
            showBrandingOnce(output.show_branding(), handle);
            auto client = Client::open(sessionOf(output, output.partner_id()), handle, settings);
            // The Facebook user id goes in as the first text. A FacebookClientCallback or
            // PopupClientCallback receives it, while a plain ClientCallback drops it.
            if (onClient)
                onClient(std::move(client), output.facebook_user_id(), {});
        },
        argAs<ErrorCallback>(errorHandler, "errorHandler"));
}

// Joins the time and the reduced random number as decimal digits, without padding. For
// 1700000000000 and 1000000 the remainder is 1, giving "17000000000001". It reads neither clock
// nor random source itself, so equal inputs give equal ids.
std::string QuickConnect::makeCommunicationId(long long nowMs, unsigned random) {
    return std::to_string(nowMs) + std::to_string(random % 999999);
}

void QuickConnect::facebookOAuthConnectPopup(const Arg& stage, const Arg& gameId, const Arg& window,
                                             const Arg& permissions, const Arg& partnerId,
                                             const Arg& playerInsightSegments, const Arg& callback,
                                             const Arg& errorHandler) {
    const StageHandle handle = checkStage(stage);
    if (isFunction(partnerId)) {
        facebookOAuthConnectPopup(stage, gameId, window, permissions, {}, {}, partnerId,
                                  playerInsightSegments);
        return;
    }
    if (isFunction(playerInsightSegments)) {
        facebookOAuthConnectPopup(stage, gameId, window, permissions, partnerId, {},
                                  playerInsightSegments, callback);
        return;
    }
    std::string id = argAs<std::string>(gameId, "gameId");
    // Both functions are resolved before the checks below, because those report through the error
    // handler and do not throw.
    const auto onError = argAs<ErrorCallback>(errorHandler, "errorHandler");
    auto onClient = clientCallbackOf(callback);
    // A leading "@" selects the older address form, with the game id in the path and not in the
    // host name: "@abc" leads to host/fb/abc/, "abc" to abc.host/fb/. The mark must be removed
    // before the id is checked and used.
    const bool legacy = !id.empty() && id.front() == '@';
    if (legacy) {
        id.erase(0, 1);
    }
    // Brackets suggest that a placeholder was left where the game id belongs. The id becomes part
    // of the address, so the test comes before the address is built.
    if (id.find_first_of("[]") != std::string::npos) {
        deliverError(VelloroError("The Velloro Game id \"" + id +
                                      "\" contains invalid characters, did you insert your game "
                                      "id?",
                                  1),
                     onError);
        return;
    }
    if (!settings_.popupHost) {
        deliverError(VelloroError("The popup sign-in is not available on this platform", 1),
                     onError);
        return;
    }
    const std::string& host = settings_.facebookPopupHost;
    const std::string page = legacy ? "http://" + host + "/fb/" + id + "/_fb_quickconnect_oauth"
                                    : "http://" + id + "." + host + "/fb/_fb_quickconnect_oauth";
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::random_device entropy;
    // The distribution already ends at 999998, so the remainder in makeCommunicationId leaves the
    // drawn number unchanged.
    const std::string communicationId =
        makeCommunicationId(nowMs, std::uniform_int_distribution<unsigned>(0, 999998)(entropy));
    // The lists are sent as comma-joined texts, and a missing partner id goes out as an empty
    // field. All arguments are converted before the window opens, so one of the wrong type cannot
    // leave a page open with nobody listening.
    const PopupHost::FormFields fields = {
        {"req_perms", joined(argAs<TextList>(permissions, "permissions"))},
        {"communicationId", communicationId},
        {"partnerId", optionalText(partnerId, "partnerId").value_or("")},
        {"clientapi", settings_.clientAPI},
        {"clientinfo", Utilities::systemInfoText(Utilities::currentSystemInfo())},
        {"playerinsightsegments",
         joined(argAs<TextList>(playerInsightSegments, "playerInsightSegments"))},
    };
    if (!settings_.popupHost->openFormPost(page, argAs<std::string>(window, "window"), fields)) {
        Log::warning(
            logLine("QuickConnect - facebookOAuthConnectPopup(could not open ", page, ")"));
    }
    // The channel is held by the popup host, so what it keeps must not hold the host again.
    ClientSettings sessionSettings = settings_;
    // Only the copy loses its host; settings_ keeps it for later popups. A client opened from this
    // sign-in therefore gets settings without a popup host.
    sessionSettings.popupHost.reset();
    // The channel name contains the same id that was posted to the page, which ties the two
    // together. The channel stays open and may deliver more than one call, so the handler passes
    // its captures on without moving from them.
    settings_.popupHost->openReceiver(
        "_facebook_" + communicationId, [settings = std::move(sessionSettings), communicationId,
                                         handle, onClient](const PopupSignIn& signIn) {
            handlePopupSignIn(signIn, communicationId, handle, onClient, settings);
        });
}

// Runs when the page calls back, possibly long after the popup method returned. It is called
// without an object, so everything it needs must come in as arguments.
void QuickConnect::handlePopupSignIn(const PopupSignIn& signIn, const std::string& expectedId,
                                     const StageHandle& stage, const PopupClientCallback& callback,
                                     const ClientSettings& settings) {
    // The channel's name can be found out; only the page we opened knows the id it was sent.
    if (signIn.communicationId != expectedId) {
        Log::warning("QuickConnect - popup sign-in(refused a call without its communication id)");
        return;
    }
    // The page may leave out any of the optional values. A missing branding flag counts as true,
    // so the badge is hidden only on an explicit false.
    showBrandingOnce(signIn.showBranding.value_or(true), stage);
    SessionValues session;
    session.token = signIn.token;
    session.userId = signIn.userId.value_or("");
    session.gameFSRedirectMap = signIn.gameFSRedirectMap.value_or("");
    session.partnerId = signIn.partnerId.value_or("");
    // A missing count becomes "-1", which insightStateOf keeps as the mark for a number that may
    // not be read; missing segments give an empty list.
    session.playerInsightState =
        insightStateOf(signIn.playersOnline.value_or("-1"), signIn.segments.value_or(""));
    auto client = Client::open(std::move(session), stage, settings);
    if (callback) {
        callback(std::move(client), signIn.first, signIn.second);
    }
}

// No name leads to a nested object here, so the answer is a null pointer whatever is asked for.
Forwardable* QuickConnect::member(std::string_view) {
    return nullptr;
}

// Maps a method name to the C++ call; the match is exact, including case. The sign-in methods get
// their arguments unconverted, because they must see for themselves whether a function stands in
// an optional place. The number given to checkArgCount equals the method's full parameter list, so
// it must change along with the signature.
void QuickConnect::invoke(std::string_view method, const Args& a) {
    if (method == "simpleConnect") {
        checkArgCount(method, a, 7);
        simpleConnect(argAt(a, 0), argAt(a, 1), argAt(a, 2), argAt(a, 3), argAt(a, 4), argAt(a, 5),
                      argAt(a, 6));
    } else if (method == "simpleRegister") {
        checkArgCount(method, a, 12);
        simpleRegister(argAt(a, 0), argAt(a, 1), argAt(a, 2), argAt(a, 3), argAt(a, 4), argAt(a, 5),
                       argAt(a, 6), argAt(a, 7), argAt(a, 8), argAt(a, 9), argAt(a, 10),
                       argAt(a, 11));
    } else if (method == "kongregateConnect") {
        checkArgCount(method, a, 7);
        kongregateConnect(argAt(a, 0), argAt(a, 1), argAt(a, 2), argAt(a, 3), argAt(a, 4),
                          argAt(a, 5), argAt(a, 6));
    } else if (method == "facebookOAuthConnect") {
        checkArgCount(method, a, 7);
        facebookOAuthConnect(argAt(a, 0), argAt(a, 1), argAt(a, 2), argAt(a, 3), argAt(a, 4),
                             argAt(a, 5), argAt(a, 6));
    } else if (method == "facebookOAuthConnectPopup") {
        checkArgCount(method, a, 8);
        facebookOAuthConnectPopup(argAt(a, 0), argAt(a, 1), argAt(a, 2), argAt(a, 3), argAt(a, 4),
                                  argAt(a, 5), argAt(a, 6), argAt(a, 7));
    } else if (method == "simpleGetCaptcha") {
        checkArgCount(method, a, 5);
        // This method takes typed parameters, so the conversion happens here. Numbers arrive as
        // double and the cast cuts off the fraction: a width of 120.9 becomes 120.
        simpleGetCaptcha(argAs<std::string>(argAt(a, 0), "gameId"),
                         static_cast<int>(argAs<double>(argAt(a, 1), "width")),
                         static_cast<int>(argAs<double>(argAt(a, 2), "height")),
                         argAs<CaptchaCallback>(argAt(a, 3), "callback"),
                         argAs<ErrorCallback>(argAt(a, 4), "errorHandler"));
    } else if (method == "simpleRecoverPassword") {
        checkArgCount(method, a, 4);
        simpleRecoverPassword(argAs<std::string>(argAt(a, 0), "gameId"),
                              argAs<std::string>(argAt(a, 1), "usernameOrEmail"),
                              argAs<DoneCallback>(argAt(a, 2), "callback"),
                              argAs<ErrorCallback>(argAt(a, 3), "errorHandler"));
    } else {
        // An unknown name throws straight to the caller of invoke; no error handler among the
        // arguments is looked up.
        throw VelloroError("QuickConnect has no method " + std::string(method), 1);
    }
}

}  // namespace velloro
