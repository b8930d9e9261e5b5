/*
 * Turns the URL path of a GET request into a file under one root folder and returns its bytes. The
 * constructor settles the root once, in canonical form, and nothing changes it later. handle()
 * checks the method and the prefix, then passes the remainder to resolve(), which vets the text of
 * the path first and its real location on disk second. A request that fails after the method check
 * gets the same plain 404, whatever the cause.
 */
#include "server/static/StaticFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/runtime/Log.h"
#include "server/http/UrlCodec.h"

namespace devserver {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// The whole file is held in memory as the response body, hence a limit; a file of exactly 67108864
// bytes is still served.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024 * 1024;

std::string_view contentTypeOf(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".json", "application/json"},
        {".xml", "application/xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
    }};
    // Only the last extension counts and case matters: "a.min.js" gives text/javascript, "A.JS"
    // the fallback.
    const std::string extension = file.extension().string();
    for (const auto& [suffix, type] : kTypes) {
        if (extension == suffix) {
            return type;
        }
    }
    return "application/octet-stream";
}

// True when `inner` is `outer` or lies below it; both must be canonical.
bool isInside(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components, not characters: with outer "/srv/game", inner "/srv/game2"
    // stops at "game" and counts as outside, though the strings share a prefix.
    const auto [outerEnd, innerAt] =
        std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

// The decoded segments of a relative path, or none when one may not be used.
std::optional<fs::path> safeRelativePath(std::string_view encodedPath) {
    // Decoding comes before splitting, so the checks below see "a%2F..%2Fb" as "a/../b" and refuse
    // it.
    const auto decoded = percentDecode(encodedPath);
    if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos ||
        decoded->find('\\') != std::string::npos) {
        return std::nullopt;
    }
    fs::path relative;
    std::string_view rest = *decoded;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // An empty segment comes from a leading or doubled slash; one trailing slash leaves none,
        // so "img/" passes as "img".
        if (segment.empty() || segment == "." || segment == "..") {
            return std::nullopt;
        }
        relative /= std::string(segment);
    }
    return relative;
}

}  // namespace

StaticFiles::StaticFiles(std::string gameId, std::optional<fs::path> root)
    : prefix_("/r/" + gameId + "/") {
    if (root) {
        std::error_code error;
        const fs::path canonical = fs::canonical(*root, error);
        if (error || !fs::is_directory(canonical)) {
            Log::warning(
                logLine("StaticFiles - no folder at ", root->string(), "; static files are off"));
        } else {
            root_ = canonical;
        }
    }
}

bool StaticFiles::handles(std::string_view path) const {
    return path.starts_with("/r/");
}

std::optional<fs::path> StaticFiles::resolve(std::string_view encodedPath) const {
    if (!root_) {
        return std::nullopt;
    }
    const auto relative = safeRelativePath(encodedPath);
    if (!relative) {
        return std::nullopt;
    }
    std::error_code error;
    // canonical() follows symbolic links and fails for a missing file, so the containment test
    // must use its result, not the joined path.
    const fs::path file = fs::canonical(*root_ / *relative, error);
    if (error || !isInside(file, *root_) || !fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

ServerResponse StaticFiles::handle(const ServerRequest& request) const {
    if (request.method() != http::verb::get) {
        return textResponse(http::status::method_not_allowed, "only GET");
    }
    const std::string_view path = splitTarget(asStd(request.target())).path;
    if (!path.starts_with(prefix_)) {
        return textResponse(http::status::not_found, "not found");
    }
    const auto file = resolve(path.substr(prefix_.size()));
    std::error_code error;
    if (!file || fs::file_size(*file, error) > kMaxFileBytes || error) {
        return textResponse(http::status::not_found, "not found");
    }
    std::ifstream in(*file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened has failbit without eofbit here, and gets a 404 instead of
    // an empty 200.
    if (!in.good() && !in.eof()) {
        return textResponse(http::status::not_found, "not found");
    }
    return makeResponse(http::status::ok, contentTypeOf(*file), std::move(bytes));
}

}  // namespace devserver
