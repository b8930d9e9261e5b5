#include "ProfileRecord.h"

#include <functional>
#include <set>
#include <string>

#include "game/Fixo.h"

namespace zor {

namespace {

using nlohmann::json;

// Reads one field into the record, or names the field and says what is wrong with it.
class FieldReader {
  public:
    FieldReader(const json& source, std::string& error) : source_(source), error_(error) {}

    bool text(const char* name, std::string& out) {
        return read(name, [&](const json& v) -> std::string {
            if (!v.is_string()) {
                return "must be a text";
            }
            out = v.get<std::string>();
            return "";
        });
    }
    bool integer(const char* name, int& out) {
        return read(name, [&](const json& v) -> std::string {
            if (!isInt(v)) {
                return "must be a whole number";
            }
            out = v.get<int>();
            return "";
        });
    }
    bool real(const char* name, double& out) {
        return read(name, [&](const json& v) -> std::string {
            if (!v.is_number()) {
                return "must be a number";
            }
            out = v.get<double>();
            return "";
        });
    }
    bool booleans(const char* name, std::vector<bool>& out, size_t length) {
        return list(
            name, length, "booleans", [](const json& v) { return v.is_boolean(); }, out);
    }
    bool integers(const char* name, std::vector<int>& out, size_t length) {
        return list(name, length, "whole numbers", isInt, out);
    }
    bool anyList(const char* name, json& out) {
        return read(name, [&](const json& v) -> std::string {
            if (!v.is_array()) {
                return "must be a list";
            }
            out = v;
            return "";
        });
    }
    const std::set<std::string>& seen() const { return seen_; }

  private:
    static bool isInt(const json& v) {
        return v.is_number_integer() && v >= INT32_MIN && v <= INT32_MAX;
    }

    // `take` stores the value and gives "" or, when the value does not fit, what is wrong.
    bool read(const char* name, const std::function<std::string(const json&)>& take) {
        seen_.insert(name);
        const auto field = source_.find(name);
        if (field == source_.end()) {
            error_ = std::string("missing field \"") + name + "\"";
            return false;
        }
        const std::string problem = take(*field);
        if (!problem.empty()) {
            error_ = std::string("field \"") + name + "\" " + problem;
            return false;
        }
        return true;
    }

    template <typename T>
    bool list(const char* name, size_t length, const char* kind,
              const std::function<bool(const json&)>& valid, std::vector<T>& out) {
        return read(name, [&](const json& v) -> std::string {
            if (!v.is_array()) {
                return "must be a list";
            }
            if (v.size() != length) {
                return "must hold " + std::to_string(length) + " " + kind + ", not " +
                       std::to_string(v.size());
            }
            for (const json& item : v) {
                if (!valid(item)) {
                    return std::string("must hold only ") + kind;
                }
            }
            out.assign(v.begin(), v.end());
            return "";
        });
    }

    const json& source_;
    std::string& error_;
    std::set<std::string> seen_;
};

}  // namespace

nlohmann::json ProfileRecord::toJson() const {
    return json{
        {"name", name},
        {"foto", foto},
        {"username", username},
        {"currentTema", currentTema},
        {"lvl", lvl},
        {"exp", exp},
        {"base", base},
        {"score", score},
        {"minutesPlay", minutesPlay},
        {"winsRock", winsRock},
        {"winsPaper", winsPaper},
        {"winsScissors", winsScissors},
        {"winsLizard", winsLizard},
        {"winsSpock", winsSpock},
        {"totalFriends", totalFriends},
        {"temasLiberados", temasLiberados},
        {"playTemas", playTemas},
        {"achivsConq", achivsConq},
        {"royalFlush", royalFlush},
    };
}

std::optional<ProfileRecord> ProfileRecord::fromJson(const nlohmann::json& source,
                                                     std::string& error) {
    error.clear();
    if (!source.is_object()) {
        error = "a profile record is a JSON object";
        return std::nullopt;
    }
    ProfileRecord record;
    FieldReader read(source, error);
    const bool complete =
        read.text("name", record.name) && read.text("foto", record.foto) &&
        read.text("username", record.username) && read.integer("currentTema", record.currentTema) &&
        read.integer("lvl", record.lvl) && read.integer("exp", record.exp) &&
        read.real("base", record.base) && read.real("score", record.score) &&
        read.integer("minutesPlay", record.minutesPlay) &&
        read.integer("winsRock", record.winsRock) && read.integer("winsPaper", record.winsPaper) &&
        read.integer("winsScissors", record.winsScissors) &&
        read.integer("winsLizard", record.winsLizard) &&
        read.integer("winsSpock", record.winsSpock) &&
        read.integer("totalFriends", record.totalFriends) &&
        read.booleans("temasLiberados", record.temasLiberados, THEME_SLOTS) &&
        read.integers("playTemas", record.playTemas, THEME_SLOTS) &&
        read.booleans("achivsConq", record.achivsConq, ACHIEVEMENT_SLOTS) &&
        read.anyList("royalFlush", record.royalFlush);
    if (!complete) {
        return std::nullopt;
    }
    for (const auto& [key, value] : source.items()) {
        if (!read.seen().contains(key)) {
            error = "unknown field \"" + key + "\"";
            return std::nullopt;
        }
    }
    if (record.currentTema < 1 || record.currentTema > Fixo::THEME_COUNT) {
        error = "field \"currentTema\" must be 1 to " + std::to_string(Fixo::THEME_COUNT);
        return std::nullopt;
    }
    return record;
}

}  // namespace zor
