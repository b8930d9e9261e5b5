/*
 * Carries out the vault subcommands on a signed-in session and turns the client's callback-style
 * calls into blocking ones. The dispatcher at the end checks the words and their count, then wraps
 * the matching PayVault call in a lambda. A shared runner starts that call, turns the event loop
 * until a callback reports the end, and prints the resulting vault. Reading the history waits in
 * the same way but prints entries instead of the vault. Malformed arguments end in the usage text
 * and status 2 before any request starts; a failed request gives 1.
 */
#include "VaultCommands.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "BigDBCommands.h"
#include "bridge/PayVault.h"

namespace velloro_cli {
namespace {

using nlohmann::json;
using velloro::PayVault;

constexpr const char* kUsage =
    "vault [credit N REASON | debit N REASON | buy KEY... | consume ID... | history [--limit N]]";

// Returns the status as well as printing, so a caller can reject its arguments with a single
// return statement.
int usage() {
    std::cerr << "usage: velloro-cli SIGN-IN " << kUsage << "\n";
    return 2;
}

// Accepts only text that is a whole decimal number fitting 32 bits. "12" gives 12; "12x" fails
// because parsing stops before the end, "-5" because an unsigned parse takes no sign, and
// "4294967296" because it is out of range. Zero passes, so a caller that can't use it must check
// for itself.
std::optional<std::uint32_t> countOf(const std::string& text) {
    std::uint32_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

void printVault(const PayVault& vault) {
    // Starts as an explicit array so that an empty vault prints [] and not null.
    json items = json::array();
    for (const velloro::VaultItem& item : vault.items()) {
        items.push_back({{"id", item.id()},
                         {"itemKey", item.itemKey()},
                         {"purchaseDate", item.purchaseDate()},
                         {"properties", valueToJson(velloro::Value(item.properties()))}});
    }
    std::cout << json{{"coins", vault.coins()}, {"items", items}}.dump() << "\n";
}

// Runs one vault operation to its end; on success prints the vault. The exit status.
int run(Session& session,
        const std::function<void(velloro::DoneCallback, velloro::ErrorCallback)>& start) {
    // The callbacks hold references to these two locals, which is sound because this function
    // stays in runUntil until one of them has set done.
    bool done = false;
    bool failed = false;
    start([&done] { done = true; },
          [&](const velloro::VelloroError& error) {
              Session::printError(error);
              failed = true;
              // A failure must set done too, or the loop would go on waiting.
              done = true;
          });
    session.runUntil(done);
    if (failed) {
        return 1;
    }
    printVault(session.client().payVault());
    return 0;
}

int history(Session& session, const std::vector<std::string>& args) {
    std::uint32_t limit = 10;
    // args[0] is the word "history" itself, so a limit makes three words and the plain form one;
    // other counts are malformed.
    if (args.size() == 3 && args[1] == "--limit") {
        const auto parsed = countOf(args[2]);
        if (!parsed || *parsed == 0) {
            return usage();
        }
        limit = *parsed;
    } else if (args.size() != 1) {
        return usage();
    }
    bool done = false;
    bool failed = false;
    session.client().payVault().readHistory(
        0, limit,
        [&](const std::vector<velloro::VaultHistoryEntry>& entries) {
            for (const velloro::VaultHistoryEntry& entry : entries) {
                // The dump arguments keep each entry on one line and replace invalid UTF-8, where
                // the default handler would throw.
                std::cout << json{{"type", entry.type},
                                  {"amount", entry.amount},
                                  {"coinsAfter", entry.coinsAfter},
                                  {"itemKeys", entry.itemKeys},
                                  {"reason", entry.reason},
                                  {"timestamp", entry.timestamp}}
                                 .dump(-1, ' ', false, json::error_handler_t::replace)
                          << "\n";
            }
            done = true;
        },
        [&](const velloro::VelloroError& error) {
            Session::printError(error);
            failed = true;
            done = true;
        });
    session.runUntil(done);
    return failed ? 1 : 0;
}

}  // namespace

int vault(Session& session, const std::vector<std::string>& args) {
    // client() dereferences the session's pointer, so signing in must have succeeded before this
    // runs.
    PayVault& payVault = session.client().payVault();
    const std::string sub = args.empty() ? "" : args[0];
    if (sub.empty()) {
        return run(session, [&](auto done, auto failed) { payVault.refresh(done, failed); });
    }
    if ((sub == "credit" || sub == "debit") && args.size() == 3) {
        const auto amount = countOf(args[1]);
        if (!amount) {
            return usage();
        }
        // Capturing by reference is enough here, since run returns only after the operation has
        // ended.
        return run(session, [&](auto done, auto failed) {
            if (sub == "credit") {
                payVault.credit(*amount, args[2], done, failed);
            } else {
                payVault.debit(*amount, args[2], done, failed);
            }
        });
    }
    if (sub == "buy" && args.size() > 1) {
        std::vector<velloro::BuyItemInfo> items;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // A key given twice becomes two entries: "buy a a" asks for two items.
            items.push_back({args[i], {}});
        }
        return run(session,
                   [&](auto done, auto failed) { payVault.buy(items, true, done, failed); });
    }
    if (sub == "consume" && args.size() > 1) {
        std::vector<velloro::VaultItem> items;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // Only the id comes from the command line, as printed in the vault's "id" field; the
            // other fields are filler.
            items.emplace_back(args[i], "", 0, velloro::ValueMap());
        }
        return run(session, [&](auto done, auto failed) { payVault.consume(items, done, failed); });
    }
    if (sub == "history") {
        return history(session, args);
    }
    // Unknown words land here, and so do known ones with a wrong count, such as "credit 5" without
    // a reason.
    return usage();
}

}  // namespace velloro_cli
