#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::runtime {
class EventLoop;
class HttpClient;
}  // namespace platform::runtime

namespace platform::controls {

// How fetching the bytes of a picture ended.
enum class FetchStatus {
    Ok,
    IoError,        // no connection, an answer other than a success, a missing file
    SecurityError,  // TLS failed, or a secure address redirected to a plain one
};

struct FetchResult {
    FetchStatus status = FetchStatus::IoError;
    std::string bytes;    // the file's bytes when Ok
    std::string message;  // what went wrong otherwise
};

// Fetches the bytes behind an address and calls `done` exactly once, on the event thread.
// Image loaders take one of these, so what answers them need not be the network.
using ImageFetcher =
    std::function<void(const std::string& address, std::function<void(FetchResult)> done)>;

// The fetcher of a running application: http:// and https:// addresses through `http`
// (following up to five redirects, never from https down to http), anything else as a local
// file. Files are read only inside `fileRoot` (relative paths are taken from there); without a
// root every file address fails, so that an address from outside cannot read the disk. Files
// are answered in the next iteration of `loop`. Both must outlive every fetch.
ImageFetcher makeImageFetcher(runtime::EventLoop& loop, runtime::HttpClient& http,
                              std::optional<std::filesystem::path> fileRoot = std::nullopt);

// The address with its query and fragment cut off: what may go into a log line, since a query
// can carry an access token.
std::string addressForLog(const std::string& address);

}  // namespace platform::controls
