/*
 * Implements the commands that load, save and list database objects and print them as JSON. While
 * the command line is parsed, the validators refuse text that is not JSON, and the callback of the
 * picked subcommand only stores a function in `chosen`. When that function runs with a session, it
 * starts a request whose callbacks set the local flags done and failed, and await() runs the
 * session's loop until done, then turns failed into the exit status. The functions that parse
 * values therefore rely on the validators having run.
 */
#include "BigDBCommands.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include <velloro/velloro.h>

namespace velloro_cli {
namespace {

using nlohmann::json;
using velloro::DatabaseObject;
using velloro::Value;
using velloro::ValueArray;
using velloro::ValueMap;
using Object = std::shared_ptr<DatabaseObject>;

// Converts recursively. Dates and byte arrays have no JSON type, so they become objects with the
// single member "$date" or "$bytes"; a kind without a case of its own becomes null.
json toJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Boolean:
            return *value.boolean();
        case Value::Kind::Number: {
            const double number = *value.number();
            // JSON has no form for NaN or infinity.
            if (!std::isfinite(number)) {
                return nullptr;
            }
            // Whole numbers print without a fraction, as the backend stores them as integers.
            if (std::floor(number) == number && std::abs(number) < 9007199254740992.0) {
                // Below 2^53 a whole double converts to an integer exactly: 3.0 prints as 3, while
                // 2.5 stays a fraction. From 2^53 on the value stays a double.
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
                // The high four bits come first, so a byte of 10 gives "0a" and the text has two
                // digits per byte.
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

Value fromJson(const json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    // Integers become doubles too, so 7 and 7.0 give the same value, and integers beyond 2^53 may
    // be rounded.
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
        // Only an object with "$date" as its sole member and a number in it is a date; with a
        // second member, or a text as the value, it stays an ordinary object.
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

// A value that jsonValueCheck let through.
Value parseValue(const std::string& text) {
    // json::parse throws on invalid text, so the text must have passed the check first.
    return fromJson(json::parse(text));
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

// The returned callback holds references to the caller's flags, so the caller must stay in await()
// until the request ends. Setting done here is what lets the loop stop after an error.
velloro::ErrorCallback failInto(bool& done, bool& failed) {
    return [&done, &failed](const velloro::VelloroError& error) {
        Session::printError(error);
        failed = true;
        done = true;
    };
}

// Values stay JSON text until loadRange parses them. An absent start or stop is thus distinct from
// one given as null.
struct RangeArgs {
    std::string table;
    std::string index;
    std::vector<std::string> path;
    std::optional<std::string> start;
    std::optional<std::string> stop;
    int limit = 100;
};

// If the callback gets no object, nothing is printed and the status is still 0, unlike in
// loadObject.
int loadMyObject(Session& session) {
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

// Why NAME=VALUE is not a property to set, or empty.
std::string notAChange(const std::string& change) {
    // The first equals sign splits the change, so a="b=c" sets a to the text b=c. An empty name is
    // refused here, and an empty value by notJsonValue, as empty text is no JSON.
    const auto equals = change.find('=');
    if (equals == std::string::npos || equals == 0) {
        return "a change is NAME=VALUE, not " + change;
    }
    const std::string problem = notJsonValue(change.substr(equals + 1));
    return problem.empty() ? problem : change.substr(0, equals) + ": " + problem;
}

// Makes two requests in turn: it loads the object, applies the changes to it, then saves it. The
// changes are parsed before the first request.
int saveMyObject(Session& session, const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, Value>> changes;
    for (const std::string& arg : args) {
        // notAChange has made sure that there is an equals sign.
        const auto equals = arg.find('=');
        changes.emplace_back(arg.substr(0, equals), parseValue(arg.substr(equals + 1)));
    }
    bool done = false;
    bool failed = false;
    // Keeps the loaded object alive after the callback returns, for the changes and the save.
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
    // done is still true from the load; without the reset, the wait for the save would have its
    // end condition met from the start.
    done = false;
    object->save(
        false, false, [&] { done = true; }, failInto(done, failed));
    if (await(session, done, failed) != 0) {
        return 1;
    }
    printObject(*object);
    return 0;
}

int loadObject(Session& session, const std::string& table, const std::string& key) {
    bool done = false;
    bool failed = false;
    session.client().bigDB().load(
        table, key,
        [&](Object object) {
            // A missing object arrives through the success callback as null, so failed is set here
            // to make the exit status 1.
            if (object) {
                printObject(*object);
            } else {
                std::cerr << "no object " << key << " in " << table << "\n";
                failed = true;
            }
            done = true;
        },
        failInto(done, failed));
    return await(session, done, failed);
}

int loadRange(Session& session, const RangeArgs& args) {
    std::vector<Value> path;
    for (const std::string& value : args.path) {
        path.push_back(parseValue(value));
    }
    const Value start = args.start ? parseValue(*args.start) : Value();
    const Value stop = args.stop ? parseValue(*args.stop) : Value();
    bool done = false;
    bool failed = false;
    session.client().bigDB().loadRange(
        args.table, args.index, path, start, stop, args.limit,
        [&](std::vector<Object> objects) {
            json list = json::array();
            for (const Object& object : objects) {
                // Null entries are left out, so the array can be shorter than the result; an empty
                // range prints [].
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

}  // namespace

json valueToJson(const Value& value) {
    return toJson(value);
}

// An empty result means valid, as CLI11 expects of a validator. For abc the message suggests
// '"abc"', with dump() adding the quotes and any escapes.
std::string notJsonValue(const std::string& text) {
    if (!json::parse(text, nullptr, false).is_discarded()) {
        return {};
    }
    return text + " is not a JSON value (write a text in quotes: '" + json(text).dump() + "')";
}

const CLI::Validator& jsonValueCheck() {
    static const CLI::Validator check(notJsonValue, "");
    return check;
}

// `chosen` is captured by reference and written during parsing, so it must outlive the parsing of
// `app`.
void addBigDBCommands(CLI::App& app, Command& chosen) {
    app.add_subcommand("load-my-object", "prints the player's own object")->callback([&chosen] {
        chosen = loadMyObject;
    });

    // The options write into this vector after this function has returned, so the callback shares
    // its ownership. The stored command takes a share as well, which keeps the arguments until it
    // runs.
    auto changes = std::make_shared<std::vector<std::string>>();
    CLI::App* save =
        app.add_subcommand("save-my-object", "sets properties (JSON values) and saves");
    save->add_option("changes", *changes, "NAME=VALUE, the value as JSON (a text in quotes)")
        ->required()
        ->type_name("NAME=VALUE...")
        ->check(CLI::Validator(notAChange, ""));
    save->callback([&chosen, changes] {
        chosen = [changes](Session& session) { return saveMyObject(session, *changes); };
    });

    auto object = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* load = app.add_subcommand("load", "prints one object");
    load->add_option("TABLE", object->first, "the table")->required();
    load->add_option("KEY", object->second, "the object's key")->required();
    load->callback([&chosen, object] {
        chosen = [object](Session& session) {
            return loadObject(session, object->first, object->second);
        };
    });

    // Options that are not given leave the defaults of RangeArgs: no path, no bounds and a limit
    // of 100.
    auto range = std::make_shared<RangeArgs>();
    CLI::App* ranged = app.add_subcommand(
        "range", "prints an array of the objects of an index range, in the index's order");
    ranged->add_option("TABLE", range->table, "the table")->required();
    ranged->add_option("INDEX", range->index, "the index")->required();
    ranged
        ->add_option("--path", range->path,
                     "values of the index's first properties that every object has")
        ->type_name("V...")
        ->check(jsonValueCheck());
    ranged->add_option("--start", range->start, "the first value of the range (JSON)")
        ->type_name("V")
        ->check(jsonValueCheck());
    ranged->add_option("--stop", range->stop, "the last value of the range (JSON)")
        ->type_name("V")
        ->check(jsonValueCheck());
    ranged->add_option("--limit", range->limit, "the most objects to print (default 100)")
        ->type_name("N");
    ranged->callback([&chosen, range] {
        chosen = [range](Session& session) { return loadRange(session, *range); };
    });
}

}  // namespace velloro_cli
