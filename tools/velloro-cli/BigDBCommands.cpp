/*
 * Turns command-line arguments into object database requests and prints the answers as JSON. Each
 * command checks its arguments first and returns 2 for a malformed line, before any request goes
 * out. It then starts an asynchronous call whose callbacks set the local flags done and failed,
 * and runs the session's loop in await until done is set. The callbacks hold those locals by
 * reference, so a command must not return while a call is pending. Arguments become values through
 * parseValue, and results go back to JSON through toJson.
 */
#include "BigDBCommands.h"

#include <cmath>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "bridge/BigDB.h"

namespace velloro_cli {
namespace {

using nlohmann::json;
using velloro::DatabaseObject;
using velloro::Value;
using velloro::ValueArray;
using velloro::ValueMap;
using Object = std::shared_ptr<DatabaseObject>;

// Nested arrays and objects are converted by recursion. A kind without a case of its own ends in
// the default branch and prints as null.
json toJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Boolean:
            return *value.boolean();
        case Value::Kind::Number: {
            const double number = *value.number();
            // JSON has no form for infinity or NaN, so both become null here, before the cast
            // below could meet them.
            if (!std::isfinite(number)) {
                return nullptr;
            }
            // Whole numbers print without a fraction, as the backend stores them as integers.
            if (std::floor(number) == number && std::abs(number) < 9007199254740992.0) {
                // Below 2^53 a double holds a whole number exactly and the cast cannot overflow:
                // 42.0 prints as 42, while 0.5 goes on to the line below.
                return static_cast<std::int64_t>(number);
            }
            return number;
        }
        case Value::Kind::Text:
            return *value.text();
        case Value::Kind::Date:
            return json{{"$date", value.date()->millisecondsSinceEpoch}};
        case Value::Kind::ByteArray: {
            static constexpr char kHex[] = "0123456789abcdef";
            std::string hex;
            for (const std::uint8_t byte : *value.bytes()) {
                // The high four bits come first: 175 gives 175 >> 4 = 10 and 175 & 15 = 15, thus
                // "af". Each byte takes two digits, so 5 becomes "05".
                hex += kHex[byte >> 4];
                hex += kHex[byte & 15];
            }
            return json{{"$bytes", hex}};
        }
        case Value::Kind::Array: {
            json array = json::array();
            for (const Value& element : *value.array()) {
                array.push_back(toJson(element));
            }
            return array;
        }
        case Value::Kind::Object: {
            json object = json::object();
            for (const auto& [name, member] : *value.object()) {
                object[name] = toJson(member);
            }
            return object;
        }
        default:
            return nullptr;
    }
}

// Takes numbers as doubles, so 42 and 42.0 give the same value. JSON null matches no branch and
// reaches the last line.
Value fromJson(const json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_array()) {
        ValueArray array;
        for (const json& element : value) {
            array.push_back(fromJson(element));
        }
        return array;
    }
    if (value.is_object()) {
        // Only an object whose single member is a numeric "$date" is a date. {"$date": 5, "x": 1}
        // stays an ordinary object with two members.
        if (value.size() == 1 && value.contains("$date") && value["$date"].is_number()) {
            return Value::date(value["$date"].get<std::int64_t>());
        }
        ValueMap object;
        for (const auto& [name, member] : value.items()) {
            object.set(name, fromJson(member));
        }
        return object;
    }
    return Value::null();
}

// The false turns off exceptions, so text that is no JSON comes back as discarded and is kept as
// it was typed. Thus 42 is a number and Ann a text, while a text that looks like a number needs
// its own quotes: "42".
Value parseValue(const std::string& text) {
    const json parsed = json::parse(text, nullptr, false);
    return parsed.is_discarded() ? Value(text) : fromJson(parsed);
}

json objectJson(const DatabaseObject& object) {
    return json{{"key", object.key()},
                {"version", object.version()},
                {"properties", toJson(Value(object.properties()))}};
}

void printObject(const DatabaseObject& object) {
    std::cout << objectJson(object).dump() << "\n";
}

// Runs the loop until the operation ends; the exit status.
int await(Session& session, bool& done, bool& failed) {
    session.runUntil(done);
    return failed ? 1 : 0;
}

// The callback refers to the caller's flags, which must outlive the operation. It sets done as
// well as failed, as otherwise await would never return after an error.
velloro::ErrorCallback failInto(bool& done, bool& failed) {
    return [&done, &failed](const velloro::VelloroError& error) {
        Session::printError(error);
        failed = true;
        done = true;
    };
}

// Returns 2 for a malformed line, apart from the 1 of a failed operation, so that a command can
// end with return usage(...).
int usage(const char* text) {
    std::cerr << "usage: velloro-cli SIGN-IN " << text << "\n";
    return 2;
}

}  // namespace

json valueToJson(const Value& value) {
    return toJson(value);
}

int loadMyObject(Session& session, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return usage("load-my-object");
    }
    bool done = false;
    bool failed = false;
    session.client().bigDB().loadMyPlayerObject(
        [&](Object object) {
            if (object) {
                printObject(*object);
            }
            done = true;
        },
        failInto(done, failed));
    return await(session, done, failed);
}

// Loads the player's object, applies the changes to it, saves it and prints it. The arguments are
// all parsed before the first request, so one malformed argument means that nothing is changed.
int saveMyObject(Session& session, const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, Value>> changes;
    for (const std::string& arg : args) {
        const auto equals = arg.find('=');
        // The first equals sign splits: note=a=b sets note to the text a=b. An empty name, as in
        // =5, is refused, while an empty value, as in note=, is an empty text.
        if (equals == std::string::npos || equals == 0) {
            return usage("save-my-object NAME=VALUE...");
        }
        changes.emplace_back(arg.substr(0, equals), parseValue(arg.substr(equals + 1)));
    }
    if (changes.empty()) {
        return usage("save-my-object NAME=VALUE...");
    }
    bool done = false;
    bool failed = false;
    Object object;
    session.client().bigDB().loadMyPlayerObject(
        [&](Object loaded) {
            object = loaded;
            done = true;
        },
        failInto(done, failed));
    if (await(session, done, failed) != 0 || !object) {
        return 1;
    }
    for (auto& [name, value] : changes) {
        object->set(name, std::move(value));
    }
    // The load left done true. Without the reset await would return at once, while the save is
    // still under way. The flag failed is still false here.
    done = false;
    object->save(
        false, false, [&] { done = true; }, failInto(done, failed));
    if (await(session, done, failed) != 0) {
        return 1;
    }
    // Reached only after the save has succeeded, so a failed save prints no object.
    printObject(*object);
    return 0;
}

int loadObject(Session& session, const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return usage("load TABLE KEY");
    }
    bool done = false;
    bool failed = false;
    session.client().bigDB().load(
        args[0], args[1],
        [&](Object object) {
            // A key without an object arrives as a null pointer, not through the error callback,
            // so it has to be turned into a failure here.
            if (object) {
                printObject(*object);
            } else {
                std::cerr << "no object " << args[1] << " in " << args[0] << "\n";
                failed = true;
            }
            done = true;
        },
        failInto(done, failed));
    return await(session, done, failed);
}

int loadRange(Session& session, const std::vector<std::string>& args) {
    constexpr const char* kUsage =
        "range TABLE INDEX [--path V...] [--start V] [--stop V] [--limit N]";
    if (args.size() < 2) {
        return usage(kUsage);
    }
    std::vector<Value> path;
    Value start;
    Value stop;
    int limit = 100;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // An option that ends the line without its value matches no branch below and gets the
        // usage text.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--path") {
            // Takes values up to the next argument that starts with two dashes: --path 1 2 --limit
            // 5 gives a path of 1 and 2. A negative number such as -3 has one dash and counts as a
            // value.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                path.push_back(parseValue(args[++i]));
            }
        } else if (args[i] == "--start" && hasValue) {
            start = parseValue(args[++i]);
        } else if (args[i] == "--stop" && hasValue) {
            stop = parseValue(args[++i]);
        } else if (args[i] == "--limit" && hasValue) {
            try {
                limit = std::stoi(args[++i]);
            } catch (const std::exception&) {
                return usage(kUsage);
            }
        } else {
            return usage(kUsage);
        }
    }
    bool done = false;
    bool failed = false;
    session.client().bigDB().loadRange(
        args[0], args[1], path, start, stop, limit,
        [&](std::vector<Object> objects) {
            json list = json::array();
            for (const Object& object : objects) {
                // Null entries are left out. A range without objects still prints a line, the
                // empty array [].
                if (object) {
                    list.push_back(objectJson(*object));
                }
            }
            std::cout << list.dump() << "\n";
            done = true;
        },
        failInto(done, failed));
    return await(session, done, failed);
}

}  // namespace velloro_cli
