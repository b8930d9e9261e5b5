/*
 * Answers two fixed paths for monitoring and refuses the rest. The method is checked before the
 * path, so a POST to an unknown path gets 405 and not 404. Only the path is compared, so a query
 * string changes nothing.
 */
#include "server/http/MetricsPage.h"

#include "server/http/UrlCodec.h"
#include "server/metrics/ServerMetrics.h"

namespace devserver {

namespace http = boost::beast::http;

ServerResponse MetricsPage::handle(const ServerRequest& request) {
    const Target target = splitTarget(asStd(request.target()));
    if (request.method() != http::verb::get) {
        auto response = textResponse(http::status::method_not_allowed, "GET only");
        response.set(http::field::allow, "GET");
        return response;
    }
    if (target.path == "/metrics") {
        // Scraped anew for each request; no-store keeps caches from serving old numbers.
        auto response = makeResponse(http::status::ok, ServerMetrics::kContentType, scrape_());
        response.set(http::field::cache_control, "no-store");
        return response;
    }
    if (target.path == "/health") {
        return textResponse(http::status::ok, "ok");
    }
    return textResponse(http::status::not_found, "not found");
}

ServerResponse MetricsPage::rejectOversize(const ServerRequest&) {
    return textResponse(http::status::payload_too_large, "request body too large");
}

}  // namespace devserver
