#include "server/vault/PaymentPages.h"

#include <string>

#include "server/http/UrlCodec.h"
#include "server/metrics/ServerMetrics.h"
#include "server/social/Html.h"
#include "server/vault/VaultMessages.h"
#include "server/vault/VaultStore.h"

namespace devserver {

namespace http = boost::beast::http;

namespace {

ServerResponse htmlResponse(http::status status, std::string page) {
    auto response = makeResponse(status, "text/html; charset=utf-8", std::move(page));
    // The page needs nothing but its inline styles, so scripts and outside content are shut off.
    // frame-ancestors keeps other sites from showing the Pay button inside a page of their own.
    // The form can still post, as default-src does not cover form targets.
    response.set("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    // The page changes once the payment is paid; a cached copy would still offer the button.
    response.set(http::field::cache_control, "no-store");
    return response;
}

std::string whatItBuys(const VaultPayment& payment) {
    if (payment.items.empty()) {
        return std::to_string(payment.coins) + " coins";
    }
    std::string list;
    for (const NewVaultItem& item : payment.items) {
        list += (list.empty() ? "" : ", ") + item.itemKey;
    }
    return list;
}

std::string paymentPage(const VaultPayment& payment, std::string_view paymentPath) {
    const std::string what = escapeHtml(whatItBuys(payment));
    std::string body = "<h1>Stand-in payment</h1><p>Player " + escapeHtml(payment.player.userId) +
                       " buys <b>" + what + "</b>. Nothing is charged.</p>";
    if (payment.status == "pending") {
        // The form posts back to the path the page was asked for, so the id in the path names the
        // payment again.
        body += "<form method=\"post\" action=\"" + escapeHtml(paymentPath) +
                "\"><button type=\"submit\" name=\"pay\" value=\"1\">Pay</button></form>";
    } else {
        body += "<p>Paid. You can go back to the game.</p>";
    }
    return htmlPage("Stand-in payment", body);
}

// The scheme, host and port of an address, as a browser names them in Origin.
std::string_view originOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return url;
    }
    return url.substr(0, url.find('/', scheme + 3));
}

// Whether a browser sent the request from a page of the given origin. A browser names the
// origin of every form it posts (and "null" where it hides it); a request without one comes
// from a program, which could name any origin anyway.
bool fromOrigin(const ServerRequest& request, std::string_view origin) {
    const std::string_view named = asStd(request[http::field::origin]);
    const std::string_view site = asStd(request["Sec-Fetch-Site"]);
    // This refuses "same-site" and "cross-site"; "none" stands for a request the user started
    // directly. A client that does not send the header is judged by Origin alone.
    if (!site.empty() && site != "same-origin" && site != "none") {
        return false;
    }
    // A hidden origin arrives as the text "null", which is neither empty nor equal to the server's
    // origin, so it is refused.
    return named.empty() || named == origin;
}

}  // namespace

bool PaymentPages::handles(std::string_view path) const {
    return path.starts_with(kPaymentPagePath);
}

ServerResponse PaymentPages::handle(const ServerRequest& request) {
    const Target target = splitTarget(asStd(request.target()));
    // Relies on handles having accepted the path: substr throws when the path is shorter than the
    // prefix.
    const std::string paymentId(target.path.substr(kPaymentPagePath.size()));
    VaultStore store(db_, limits_);
    if (request.method() == http::verb::post) {
        // Only a POST is checked, as a GET just reads the payment.
        if (!fromOrigin(request, originOf(publicBaseUrl_))) {
            return htmlResponse(http::status::forbidden,
                                htmlPage("Payment refused",
                                         "<h1>Payment refused</h1><p>A payment is paid only "
                                         "from its own page.</p>"));
        }
        // No outcome means that there is no such payment; a refusal means that the payment exists
        // but the vault cannot take what it buys.
        const auto outcome = store.pay(paymentId, static_cast<std::int64_t>(clock_.nowMs()));
        if (!outcome) {
            return htmlResponse(http::status::not_found,
                                htmlPage("No such payment", "<h1>No such payment</h1>"));
        }
        if (outcome->refusal != VaultRefusal::None) {
            return htmlResponse(http::status::conflict,
                                htmlPage("Payment refused",
                                         "<h1>Payment refused</h1><p>The vault cannot take what "
                                         "this payment buys.</p>"));
        }
        // Metrics are optional. Pressing Pay twice is no error, but the repeated payment is not
        // counted again.
        if (metrics_ != nullptr && !outcome->repeated) {
            metrics_->countVaultChange("payment");
        }
    } else if (request.method() != http::verb::get) {
        auto response = textResponse(http::status::method_not_allowed, "GET or POST");
        response.set(http::field::allow, "GET, POST");
        return response;
    }
    const auto payment = store.payment(paymentId);
    if (!payment) {
        return htmlResponse(http::status::not_found,
                            htmlPage("No such payment", "<h1>No such payment</h1>"));
    }
    return htmlResponse(http::status::ok, paymentPage(*payment, target.path));
}

}  // namespace devserver
