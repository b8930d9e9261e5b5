/*
 * Turns an address into the bytes of a picture and reports the outcome through a callback.
 * makeImageFetcher picks the route: http and https addresses go to fetchHttp, which calls itself
 * for each redirect, and everything else is read from disk by readFile. Web answers arrive through
 * the client's handlers, while file results are posted to the event loop. Errors come back as a
 * FetchResult with a status and a message.
 */
#include "platform/controls/ImageFetcher.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "platform/runtime/HttpUrl.h"

namespace platform::controls {

namespace {

constexpr int kMaxRedirects = 5;

using Done = std::function<void(FetchResult)>;

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char above 127 can have.
bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool isHttpAddress(const std::string& address) {
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

// Header names compare without regard to case; equal length plus a matching prefix means the whole
// name matches. The first match wins, and a missing header gives an empty string, which
// resolveLocation turns into nullopt.
std::string headerValue(const runtime::HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && startsWithNoCase(key, name)) {
            return value;
        }
    }
    return {};
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a Location header points to, seen from the address that answered with it.
std::optional<runtime::HttpUrl> resolveLocation(const runtime::HttpUrl& base,
                                                const std::string& location) {
    if (location.empty()) {
        return std::nullopt;
    }
    // A colon inside the host means an IPv6 address, which needs its brackets back before a port
    // can follow: host ::1 with port 8080 becomes [::1]:8080.
    const std::string origin = std::string(base.secure ? "https://" : "http://") +
                               (base.host.find(':') != std::string::npos
                                    ? "[" + base.host + "]:" + std::to_string(base.port)
                                    : base.host + ":" + std::to_string(base.port));
    if (isHttpAddress(location)) {
        return runtime::HttpUrl::parse(location);
    }
    // A location starting with two slashes names a new host and takes over only the scheme. It has
    // to be tested before the single slash, which would match it too.
    if (location.starts_with("//")) {
        return runtime::HttpUrl::parse((base.secure ? "https:" : "http:") + location);
    }
    if (location.starts_with('/')) {
        return runtime::HttpUrl::parse(origin + location);
    }
    // A relative location replaces whatever follows the last slash of the base path. With target
    // /a/b.png?x=1 and location c.png, the query is cut first, /a/ remains, and the result is
    // /a/c.png. Cutting the query first keeps a slash inside it from being taken for the last one.
    const std::string path = base.target.substr(0, base.target.find('?'));
    return runtime::HttpUrl::parse(origin + path.substr(0, path.rfind('/') + 1) + location);
}

std::string urlOf(const runtime::HttpUrl& url) {
    const std::string host =
        url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    return std::string(url.secure ? "https://" : "http://") + host + ":" +
           std::to_string(url.port) + url.target;
}

// Sends one request and either finishes or starts over with the next address. The callback sits in
// a shared_ptr because the success and failure handlers both need it.
void fetchHttp(runtime::HttpClient& http, const std::string& address, int redirectsLeft,
               Done done) {
    auto shared = std::make_shared<Done>(std::move(done));
    http.get(
        address, {},
        [&http, address, redirectsLeft, shared](runtime::HttpResponse response) {
            if (isRedirect(response.status)) {
                const auto base = runtime::HttpUrl::parse(address);
                const auto next =
                    base ? resolveLocation(*base, headerValue(response.headers, "Location"))
                         : std::nullopt;
                // The first request starts with redirectsLeft at 5, so five redirects are followed
                // and a sixth redirect answer fails here. An empty or unparsable location ends the
                // same way.
                if (!next || redirectsLeft <= 0) {
                    (*shared)({FetchStatus::IoError, {}, "bad or too many redirects"});
                } else if (base->secure && !next->secure) {
                    (*shared)({FetchStatus::SecurityError, {}, "redirect from https to http"});
                } else {
                    // The https check runs on each hop against the address that just answered, so
                    // a chain that has reached https cannot fall back to http later. The callback
                    // moves on to the next request, and this handler must not use it afterwards.
                    fetchHttp(http, urlOf(*next), redirectsLeft - 1, std::move(*shared));
                }
                return;
            }
            if (response.status < 200 || response.status >= 300) {
                (*shared)(
                    {FetchStatus::IoError, {}, "HTTP status " + std::to_string(response.status)});
                return;
            }
            (*shared)({FetchStatus::Ok, std::move(response.body), {}});
        },
        [shared](runtime::HttpFailure failure, std::string message) {
            const FetchStatus status = failure == runtime::HttpFailure::Security
                                           ? FetchStatus::SecurityError
                                           : FetchStatus::IoError;
            (*shared)({status, {}, std::move(message)});
        });
}

// Compares whole path components, not characters: with root /pics, /pics/a.png is inside but
// /pics-old/a.png is not. Both paths must already be resolved, since ".." would count as an
// ordinary component.
bool isInside(const std::filesystem::path& root, const std::filesystem::path& path) {
    const auto [rootEnd, pathAt] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

FetchResult readFile(const std::optional<std::filesystem::path>& fileRoot,
                     const std::string& address) {
    if (!fileRoot) {
        return {FetchStatus::IoError, {}, "local files are not allowed"};
    }
    std::string pathText = address;
    if (startsWithNoCase(pathText, "file://")) {
        pathText.erase(0, 7);
    }
    std::error_code error;
    // weakly_canonical accepts a path whose last parts don't exist, so a missing file gets as far
    // as the open below and fails there.
    const std::filesystem::path root = std::filesystem::weakly_canonical(*fileRoot, error);
    if (error) {
        return {FetchStatus::IoError, {}, "no such folder"};
    }
    // An absolute path is taken as it is, not refused, but it must still pass the isInside test
    // below.
    const std::filesystem::path wanted = std::filesystem::path(pathText).is_absolute()
                                             ? std::filesystem::path(pathText)
                                             : root / pathText;
    // Resolved first, so that neither ".." nor a link can lead out of the root.
    const std::filesystem::path path = std::filesystem::weakly_canonical(wanted, error);
    if (error || !isInside(root, path)) {
        return {FetchStatus::IoError, {}, "outside the picture folder"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {FetchStatus::IoError, {}, "cannot open the file"};
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return {FetchStatus::IoError, {}, "cannot read the file"};
    }
    return {FetchStatus::Ok, std::move(bytes), {}};
}

}  // namespace

ImageFetcher makeImageFetcher(runtime::EventLoop& loop, runtime::HttpClient& http,
                              std::optional<std::filesystem::path> fileRoot) {
    return [&loop, &http, fileRoot = std::move(fileRoot)](const std::string& address, Done done) {
        if (isHttpAddress(address)) {
            fetchHttp(http, address, kMaxRedirects, std::move(done));
            return;
        }
        FetchResult result = readFile(fileRoot, address);
        // The file has already been read at this point; only the answer waits for the loop. The
        // caller therefore gets control back before its callback runs.
        loop.post([done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
    };
}

// Without a query or fragment the search gives npos, and substr then returns the whole address.
std::string addressForLog(const std::string& address) {
    return address.substr(0, address.find_first_of("?#"));
}

}  // namespace platform::controls
