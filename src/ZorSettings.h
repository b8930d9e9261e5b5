#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ZorBackend.h"
#include "bridge/LocalBackend.h"

namespace zor {

// The values that address the outside world. The defaults reach a velloro-devserver on this
// machine with its default ports; a JSON file of the same keys overrides any of them.
struct ZorSettings {
    std::string gameId = kGameId;
    std::string facebookAppId = kFacebookAppId;
    std::string reachabilityUrl = velloro::localBackend::httpUrl("/health");
    std::string apiBaseUrl = velloro::localBackend::apiBaseUrl();
    std::string staticFileHost = velloro::localBackend::httpHost();
    std::string facebookPopupHost = velloro::localBackend::httpHost();
    // The social service's login pages and Graph answers.
    std::string socialBaseUrl = velloro::localBackend::httpUrl("/social");
    std::string clientApiId = "zor-desktop/1.0";
    std::string aboutFacebookUrl = "https://www.facebook.com/zorgame";
    std::string aboutTwitterUrl = "https://twitter.com/zorgame";
    std::string aboutSiteUrl = "https://zorgame.example.org";
    // true: less motion from now on, kept in the local store; false leaves the stored choice.
    bool reduceMotion = false;

    // Reads the keys present in the file over the defaults. A missing file is no error; a file that
    // does not parse, or a key of the wrong type or an unknown key, is, and `error` says which.
    static std::optional<ZorSettings> load(const std::filesystem::path& file, std::string& error);
};

}  // namespace zor
