/*
 * Cuts a request target at its first question mark into views that borrow the caller's characters.
 */
#include "server/http/UrlCodec.h"

namespace devserver {

Target splitTarget(std::string_view target) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) {
        return Target{target, {}};
    }
    return Target{target.substr(0, question), target.substr(question + 1)};
}

}  // namespace devserver
