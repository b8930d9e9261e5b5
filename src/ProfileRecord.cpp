/*
 * Turns a profile record into JSON and reads it back in two ways. The strict reading stops at the
 * first problem and gives no record; the lenient one keeps defaults for what it cannot use and
 * collects notes. Both readers remember each field name they are asked for, and so can tell which
 * keys of the source are unknown: the strict reading refuses them, the lenient one keeps them in
 * the record, to be written out again. A new field therefore has to be added to the writer and to
 * both readings.
 */
#include "ProfileRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <type_traits>

#include "game/Fixo.h"

namespace zor {

namespace {

using nlohmann::json;

// Reads one field into the record, or names the field and says what is wrong with it.
class FieldReader {
  public:
    // Holds references only, so the source and the error text must outlive the reader.
    FieldReader(const json& source, std::string& error) : source_(source), error_(error) {}

    // As in the other readers of this class, `out` is written only after the value has passed its
    // check.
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
            // The JSON type counts, not just the value: 3.0 is stored as a real and is refused,
            // while 3 is accepted.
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
    // Copies the list as it is; its items are not checked.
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
        // The name is noted before the lookup, so it counts as known whatever the outcome.
        seen_.insert(name);
        const auto field = source_.find(name);
        if (field == source_.end()) {
            error_ = std::string("missing field \"") + name + "\"";
            return false;
        }
        const std::string problem = take(*field);
        if (!problem.empty()) {
            // The problem text completes a sentence that starts with the field's name, such as:
            // field "lvl" must be a whole number.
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
            // The length must match exactly: where 5 booleans are expected, a list of 3 gives
            // "must hold 5 booleans, not 3".
            if (v.size() != length) {
                return "must hold " + std::to_string(length) + " " + kind + ", not " +
                       std::to_string(v.size());
            }
            for (const json& item : v) {
                if (!valid(item)) {
                    return std::string("must hold only ") + kind;
                }
            }
            // Reached only when every item has passed, so a refused list leaves `out` untouched.
            out.assign(v.begin(), v.end());
            return "";
        });
    }

    const json& source_;
    std::string& error_;
    std::set<std::string> seen_;
};

// Reads the fields of a stored record leniently; each mend is noted.
class StoredReader {
  public:
    // Notes are appended to the caller's list, which is not cleared first.
    StoredReader(const json& source, std::vector<std::string>& notes)
        : source_(source), notes_(notes) {}

    // A missing field keeps the default without a note; only a value of the wrong type is noted.
    // The other readers of this class treat a missing field the same way.
    void text(const char* name, std::string& out) {
        if (const json* v = field(name)) {
            if (v->is_string()) {
                out = v->get<std::string>();
            } else {
                note(name, "is no text; the default is used");
            }
        }
    }
    void integer(const char* name, int& out) {
        if (const json* v = field(name)) {
            // Only JSON numbers are taken: the text "12" is not parsed and leaves the default.
            if (const auto number = wholeNumber(*v)) {
                out = *number;
            } else {
                note(name, "is no number; the default is used");
            }
        }
    }
    void real(const char* name, double& out) {
        if (const json* v = field(name)) {
            if (v->is_number()) {
                out = v->get<double>();
            } else {
                note(name, "is no number; the default is used");
            }
        }
    }
    // The size of `out` on entry sets how many items are read, so the record must already hold its
    // default list.
    template <typename T>
    void list(const char* name, std::vector<T>& out) {
        const json* v = field(name);
        if (v == nullptr) {
            return;
        }
        if (!v->is_array()) {
            note(name, "is no list; the default is used");
            return;
        }
        if (v->size() != out.size()) {
            note(name, "holds " + std::to_string(v->size()) + " items; read as " +
                           std::to_string(out.size()));
        }
        // With 4 defaults and 2 stored items, the first two are replaced and the last two stay;
        // with 6 stored items, the last two are ignored.
        const std::size_t count = std::min(v->size(), out.size());
        for (std::size_t i = 0; i < count; ++i) {
            // T is named because an element of a vector of bool is a proxy object, from which the
            // type would be deduced wrongly. An item that does not fit keeps its default and adds
            // no note.
            out[i] = element<T>((*v)[i], out[i]);
        }
    }
    void anyList(const char* name, json& out) {
        if (const json* v = field(name)) {
            if (v->is_array()) {
                out = *v;
            } else {
                note(name, "is no list; the default is used");
            }
        }
    }
    // Call this after the last read: a field not yet asked for would be returned as unknown.
    json unknownFields() const {
        json others = json::object();
        for (const auto& [key, value] : source_.items()) {
            if (!known_.contains(key)) {
                others[key] = value;
            }
        }
        return others;
    }

  private:
    // A number as a whole number: a real is cut toward zero, and kept within 32 bits.
    static std::optional<int> wholeNumber(const json& v) {
        if (!v.is_number()) {
            return std::nullopt;
        }
        const double number = v.get<double>();
        // Clamping would let NaN through, and NaN has no int value to convert to.
        if (std::isnan(number)) {
            return std::nullopt;
        }
        // Clamped before the cast, because casting a double outside the range of int is undefined.
        // 3.9 gives 3, -3.9 gives -3 and 3000000000 gives 2147483647.
        return static_cast<int>(
            std::clamp(std::trunc(number), double{INT32_MIN}, double{INT32_MAX}));
    }
    template <typename T>
    static T element(const json& v, T fallback) {
        // In a list of booleans a number also counts: 0 is false, any other number is true. In a
        // list of whole numbers a boolean does not count, and the default stays.
        if constexpr (std::is_same_v<T, bool>) {
            if (v.is_boolean()) {
                return v.get<bool>();
            }
            if (v.is_number()) {
                return v.get<double>() != 0;
            }
            return fallback;
        } else {
            return wholeNumber(v).value_or(fallback);
        }
    }
    // The pointer leads into the source, so it is valid only as long as the source is unchanged.
    // Null means that the field is missing.
    const json* field(const char* name) {
        known_.insert(name);
        const auto found = source_.find(name);
        return found == source_.end() ? nullptr : &*found;
    }
    void note(const char* name, const std::string& what) {
        notes_.push_back(std::string("field \"") + name + "\" " + what);
    }

    const json& source_;
    std::vector<std::string>& notes_;
    std::set<std::string> known_;
};

}  // namespace

nlohmann::json ProfileRecord::toJson() const {
    json out = otherFields.is_object() ? otherFields : json::object();
    // The known fields go in last, so they win over a key of the same name among the other fields.
    out.update(knownFieldsJson());
    return out;
}

nlohmann::json ProfileRecord::knownFieldsJson() const {
    // The keys must be spelled exactly as both readings ask for them. A key written here but not
    // asked for in fromJson would make it refuse the record as having an unknown field.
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

std::optional<ProfileRecord> ProfileRecord::fromStored(const nlohmann::json& source,
                                                       std::vector<std::string>& notes) {
    // The one case that gives no record; any other problem is mended from the defaults.
    if (!source.is_object()) {
        return std::nullopt;
    }
    // The freshly made record supplies the defaults, both the single values and the lengths of the
    // lists.
    ProfileRecord record;
    StoredReader read(source, notes);
    read.text("name", record.name);
    read.text("foto", record.foto);
    read.text("username", record.username);
    read.integer("currentTema", record.currentTema);
    read.integer("lvl", record.lvl);
    read.integer("exp", record.exp);
    read.real("base", record.base);
    read.real("score", record.score);
    read.integer("minutesPlay", record.minutesPlay);
    read.integer("winsRock", record.winsRock);
    read.integer("winsPaper", record.winsPaper);
    read.integer("winsScissors", record.winsScissors);
    read.integer("winsLizard", record.winsLizard);
    read.integer("winsSpock", record.winsSpock);
    read.integer("totalFriends", record.totalFriends);
    read.list("temasLiberados", record.temasLiberados);
    read.list("playTemas", record.playTemas);
    read.list("achivsConq", record.achivsConq);
    read.anyList("royalFlush", record.royalFlush);
    // Has to follow the reads above, which tell the reader which names are known.
    record.otherFields = read.unknownFields();
    // Checked after reading, so it covers any whole number that was stored: 0 or THEME_COUNT + 1
    // becomes theme 1, with a note giving the old value.
    if (record.currentTema < 1 || record.currentTema > Fixo::THEME_COUNT) {
        notes.push_back("field \"currentTema\" is " + std::to_string(record.currentTema) +
                        "; theme 1 is used");
        record.currentTema = 1;
    }
    return record;
}

std::optional<ProfileRecord> ProfileRecord::fromJson(const nlohmann::json& source,
                                                     std::string& error) {
    // Clears what an earlier call left, so after a success the error is empty.
    error.clear();
    if (!source.is_object()) {
        error = "a profile record is a JSON object";
        return std::nullopt;
    }
    ProfileRecord record;
    FieldReader read(source, error);
    // The && chain stops at the first read that fails, so the error names the first bad field in
    // this order and later reads cannot overwrite it.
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
    // The record may be partly filled by now; it is dropped, so the caller gets a whole record or
    // none.
    if (!complete) {
        return std::nullopt;
    }
    // Runs only after every read has succeeded, when the set of seen names is complete. Before
    // that, a valid field not yet read would be called unknown.
    for (const auto& [key, value] : source.items()) {
        if (!read.seen().contains(key)) {
            error = "unknown field \"" + key + "\"";
            return std::nullopt;
        }
    }
    // Where the lenient reading falls back to theme 1, this one refuses. As the last check, it
    // reports a bad theme number only when all fields are present, well typed and known.
    if (record.currentTema < 1 || record.currentTema > Fixo::THEME_COUNT) {
        error = "field \"currentTema\" must be 1 to " + std::to_string(Fixo::THEME_COUNT);
        return std::nullopt;
    }
    return record;
}

}  // namespace zor
