/*
 * Opens the backend's sign-in page in the browser and hands the returned session to whoever waits
 * for it. openReceiver files a callback under a name, openFormPost opens the page, and onCall
 * turns the query that comes back into a PopupSignIn for the matching callback.
 */
#include "utils/BrowserPopupHost.h"

#include <optional>
#include <utility>

#include "platform/runtime/Log.h"

namespace zor {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;
using Query = platform::social::BrowserPopup::Query;

std::string text(const Query& query, const std::string& name) {
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
}

// Keeps a missing parameter apart from one that is present but empty, which text() reports alike.
std::optional<std::string> optionalText(const Query& query, const std::string& name) {
    const auto found = query.find(name);
    return found == query.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace

BrowserPopupHost::BrowserPopupHost(platform::runtime::EventLoop& loop) : popup_(loop) {
    popup_.setOnCall([this](const Query& query) { onCall(query); });
}

// The window name goes unused, as the page is opened by its address and form fields.
bool BrowserPopupHost::openFormPost(const std::string& url, const std::string&,
                                    const FormFields& fields) {
    return popup_.openFormPost(url, fields);
}

void BrowserPopupHost::openReceiver(const std::string& name, OnSignIn onSignIn) {
    // Opening a receiver under a name already in the table replaces the earlier callback.
    receivers_[name] = std::move(onSignIn);
}

void BrowserPopupHost::onCall(const Query& query) {
    velloro::PopupSignIn signIn;
    signIn.communicationId = text(query, "communicationId");
    // Receivers are found by this prefix plus the id, so a call with id 42 needs one opened as
    // "_facebook_42". An empty id is refused even if a receiver is named by the bare prefix.
    const auto receiver = receivers_.find("_facebook_" + signIn.communicationId);
    if (signIn.communicationId.empty() || receiver == receivers_.end()) {
        Log::warning("BrowserPopupHost - a call for no open sign-in was dropped");
        return;
    }
    signIn.token = text(query, "token");
    signIn.first = text(query, "first");
    signIn.second = text(query, "second");
    signIn.userId = optionalText(query, "userId");
    if (const auto branding = optionalText(query, "showBranding")) {
        // Exactly "true" counts as true and other text as false; a missing parameter leaves the
        // field at its default.
        signIn.showBranding = *branding == "true";
    }
    signIn.gameFSRedirectMap = optionalText(query, "gameFSRedirectMap");
    signIn.partnerId = optionalText(query, "partnerId");
    signIn.playersOnline = optionalText(query, "playersOnline");
    signIn.segments = optionalText(query, "segments");
    Log::debug(logLine("BrowserPopupHost - signed in(", signIn.communicationId, ")"));
    // A copy: the receiver may open another sign-in, which changes the table.
    const OnSignIn deliver = receiver->second;
    deliver(signIn);
}

}  // namespace zor
