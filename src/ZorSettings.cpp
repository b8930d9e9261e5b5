/*
 * Reads a JSON settings file over the built-in defaults. Loading is all or nothing: values are
 * written into a local ZorSettings, and the first bad key or type sets the error text and returns
 * nothing, so a caller never gets half-applied settings.
 */
#include "ZorSettings.h"

#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

namespace zor {

std::optional<ZorSettings> ZorSettings::load(const std::filesystem::path& file,
                                             std::string& error) {
    ZorSettings settings;
    if (!std::filesystem::exists(file)) {
        return settings;
    }
    std::ifstream in(file);
    // The false turns exceptions off, so malformed text, an empty file included, comes back as a
    // discarded value that the next check catches.
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = file.string() + ": not a JSON object";
        return std::nullopt;
    }
    // The pointers lead into the local settings, so the loop writes members directly. A new text
    // setting needs an entry here, or its key is refused as unknown.
    const std::map<std::string, std::string*> fields = {
        {"gameId", &settings.gameId},
        {"facebookAppId", &settings.facebookAppId},
        {"reachabilityUrl", &settings.reachabilityUrl},
        {"apiBaseUrl", &settings.apiBaseUrl},
        {"staticFileHost", &settings.staticFileHost},
        {"facebookPopupHost", &settings.facebookPopupHost},
        {"socialBaseUrl", &settings.socialBaseUrl},
        {"clientApiId", &settings.clientApiId},
        {"aboutFacebookUrl", &settings.aboutFacebookUrl},
        {"aboutTwitterUrl", &settings.aboutTwitterUrl},
        {"aboutSiteUrl", &settings.aboutSiteUrl},
    };
    for (const auto& [key, value] : json.items()) {
        // Handled before the lookup because it is the one boolean: "true" in quotes is refused.
        if (key == "reduceMotion") {
            if (!value.is_boolean()) {
                error = file.string() + ": setting \"reduceMotion\" must be true or false";
                return std::nullopt;
            }
            settings.reduceMotion = value.get<bool>();
            continue;
        }
        const auto field = fields.find(key);
        if (field == fields.end()) {
            error = file.string() + ": unknown setting \"" + key + "\"";
            return std::nullopt;
        }
        if (!value.is_string()) {
            error = file.string() + ": setting \"" + key + "\" must be a text";
            return std::nullopt;
        }
        *field->second = value.get<std::string>();
    }
    return settings;
}

}  // namespace zor
