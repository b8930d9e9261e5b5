#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zor {

// The values that address the outside world. The defaults reach a velloro-devserver on this
// machine with its default ports; a JSON file of the same keys overrides any of them.
struct ZorSettings {
    std::string gameId = "zor-local";
    std::string facebookAppId = "zor-local-app";
    std::string reachabilityUrl = "http://127.0.0.1:8180/health";
    std::string apiBaseUrl = "http://127.0.0.1:8180/api";
    std::string staticFileHost = "127.0.0.1:8180";
    std::string facebookPopupHost = "127.0.0.1:8180";
    // The social service's login pages and Graph answers.
    std::string socialBaseUrl = "http://127.0.0.1:8180/social";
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
