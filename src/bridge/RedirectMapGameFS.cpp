/*
 * Builds file URLs by joining a base address with either the requested path or its replacement.
 * The constructor parses the redirect map once; getURL then just reads the result, and the lookup
 * table stays empty for types other than "cdnmap".
 */
#include "bridge/RedirectMapGameFS.h"

#include <vector>

#include "bridge/generated/VelloroError.h"

namespace velloro {
namespace {

// Gives at least one piece even for empty text, so the constructor can read pieces[0] unchecked.
// Empty pieces are kept: "a||b" gives "a", "" and "b".
std::vector<std::string> splitAtBars(const std::string& text) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const auto bar = text.find('|', start);
        pieces.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) {
            return pieces;
        }
        start = bar + 1;
    }
}

}  // namespace

RedirectMapGameFS::RedirectMapGameFS(const std::string& redirectMap) {
    const std::vector<std::string> pieces = splitAtBars(redirectMap);
    type_ = pieces[0];
    if (pieces.size() > 1) {
        baseAddress_ = pieces[1];
    }
    if (type_ == "cdnmap") {
        // The bound i + 1 leaves out a last path that has no replacement after it.
        for (std::size_t i = 2; i + 1 < pieces.size(); i += 2) {
            lookup_[pieces[i]] = pieces[i + 1];
        }
    }
}

std::string RedirectMapGameFS::getURL(const std::string& path) const {
    if (path.empty() || path.front() != '/') {
        throw VelloroError(
            "GameFS paths must be absolute and start with a slash (/). IE "
            "client.gameFS.getURL(\"/folder/file.extention\")",
            0);
    }
    const auto found = lookup_.find(path);
    // An empty replacement counts as none, and the path itself is used.
    const bool replaced = found != lookup_.end() && !found->second.empty();
    return baseAddress_ + (replaced ? found->second : path);
}

}  // namespace velloro
