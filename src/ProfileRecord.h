#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zor {

// The player's stored state. The field names and their value types are the stored format.
struct ProfileRecord {
    static constexpr const char* NO_USERNAME = "naotemusernamelogadonestesave";
    // The photo of a profile that never signed in: no address, but the name of the picture
    // shown in its place.
    static constexpr const char* NO_PHOTO = "imgSemFoto";
    static constexpr size_t THEME_SLOTS = 8;
    static constexpr size_t ACHIEVEMENT_SLOTS = 35;

    std::string name = "Player";
    std::string foto = NO_PHOTO;
    std::string username = NO_USERNAME;
    int currentTema = 1;
    int lvl = 1;
    int exp = 0;
    double base = 1;
    double score = 0;
    int minutesPlay = 0;
    int winsRock = 0;
    int winsPaper = 0;
    int winsScissors = 0;
    int winsLizard = 0;
    int winsSpock = 0;
    int totalFriends = 0;
    std::vector<bool> temasLiberados = {true, false, false, false, false, false, false, false};
    std::vector<int> playTemas = std::vector<int>(THEME_SLOTS, 0);
    std::vector<bool> achivsConq = std::vector<bool>(ACHIEVEMENT_SLOTS, false);
    nlohmann::json royalFlush = nlohmann::json::array();  // kept as stored; nothing fills it
    // Fields of a stored record that this version does not know, written back as they came.
    nlohmann::json otherFields = nlohmann::json::object();

    bool operator==(const ProfileRecord&) const = default;

    // The stored form: the known fields over the other fields.
    nlohmann::json toJson() const;
    // A record from its JSON form. A missing or unknown field, a value of the wrong type or a list
    // of the wrong length gives nothing, and `error` names the field.
    static std::optional<ProfileRecord> fromJson(const nlohmann::json& json, std::string& error);
    // A stored record as the game reads it: any JSON object is a record. A field that is missing,
    // or whose value cannot stand for it, keeps its default; a whole number stored as a real is
    // that number; lists are padded with defaults or cut to their lengths; unknown fields are
    // kept. Only what is no object at all gives nothing. `notes` lists what was mended.
    static std::optional<ProfileRecord> fromStored(const nlohmann::json& json,
                                                   std::vector<std::string>& notes);

  private:
    nlohmann::json knownFieldsJson() const;
};

}  // namespace zor
