/*
 * Shows and changes the payment vault of the signed-in user. Parsing fills one shared VaultArgs
 * and puts a closure in `chosen`, which main calls after the sign-in. The commands that refresh or
 * change the vault go through run(), which starts the operation, waits for its callback and prints
 * the vault; history has its own path because it prints entries instead.
 */
#include "VaultCommands.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include <velloro/velloro.h>

#include "BigDBCommands.h"

namespace velloro_cli {
namespace {

using nlohmann::json;
using velloro::PayVault;

// What a vault command line says.
struct VaultArgs {
    std::uint32_t amount = 0;
    std::string reason;
    // Holds item keys for buy and item ids for consume; one command runs per command line, so the
    // two uses never meet.
    std::vector<std::string> keys;
    std::uint32_t limit = 10;
};

// Prints the whole vault as one JSON object on one line; an empty vault still has its "items" as
// an empty array.
void printVault(const PayVault& vault) {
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
    // `start` must lead to one of the two callbacks, or the wait below never ends. Both write to
    // these locals, which live until runUntil returns.
    bool done = false;
    bool failed = false;
    start([&done] { done = true; },
          [&](const velloro::VelloroError& error) {
              Session::printError(error);
              failed = true;
              done = true;
          });
    session.runUntil(done);
    if (failed) {
        return 1;
    }
    // Reached only on success, so a failed operation leaves standard output empty. No further
    // refresh is asked for: this prints the client's vault as the finished operation left it.
    printVault(session.client().payVault());
    return 0;
}

// Prints inside the success callback, where the entries are at hand, and sets `done` after the
// last one. An empty history prints nothing and still returns 0.
int history(Session& session, std::uint32_t limit) {
    bool done = false;
    bool failed = false;
    session.client().payVault().readHistory(
        0, limit,
        [&](const std::vector<velloro::VaultHistoryEntry>& entries) {
            for (const velloro::VaultHistoryEntry& entry : entries) {
                // The replace handler swaps bytes that are not valid UTF-8 for the replacement
                // character; by default dump would throw from inside this callback.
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

void addVaultCommands(CLI::App& app, Command& chosen) {
    auto args = std::make_shared<VaultArgs>();
    CLI::App* vault = app.add_subcommand(
        "vault",
        "prints the payment vault as {\"coins\": N, \"items\": [...]}, after the change "
        "its command makes");
    // Zero is allowed so that "vault" alone is a command too: it refreshes and prints.
    vault->require_subcommand(0, 1);
    vault->callback([&chosen, vault] {
        // CLI11 runs this callback for the parent even when a subcommand was given, and after the
        // subcommand's own. Without the test the plain refresh would overwrite the command just
        // chosen.
        if (vault->get_subcommands().empty()) {
            chosen = [](Session& session) {
                PayVault& payVault = session.client().payVault();
                return run(session,
                           [&](auto done, auto failed) { payVault.refresh(done, failed); });
            };
        }
    });
    // One pass builds credit and the other debit, with the same two arguments. The closures copy
    // `credit`, since they run long after the loop variable is gone.
    for (const bool credit : {true, false}) {
        CLI::App* change = vault->add_subcommand(credit ? "credit" : "debit",
                                                 credit ? "adds N coins" : "takes N coins");
        change->add_option("N", args->amount, "the coins")->required();
        change->add_option("REASON", args->reason, "why")->required();
        change->callback([&chosen, args, credit] {
            chosen = [args, credit](Session& session) {
                PayVault& payVault = session.client().payVault();
                return run(session, [&](auto done, auto failed) {
                    if (credit) {
                        payVault.credit(args->amount, args->reason, done, failed);
                    } else {
                        payVault.debit(args->amount, args->reason, done, failed);
                    }
                });
            };
        });
    }
    CLI::App* buy = vault->add_subcommand("buy", "buys items of the catalogue by their keys");
    buy->add_option("KEY", args->keys, "the items' keys")->required();
    buy->callback([&chosen, args] {
        chosen = [args](Session& session) {
            std::vector<velloro::BuyItemInfo> items;
            // Each key makes its own entry, so a key given twice stands for two items in the
            // purchase.
            for (const std::string& key : args->keys) {
                items.push_back({key, {}});
            }
            // The inner lambda may hold `items` and `payVault` by reference, because run() returns
            // only when the operation has ended.
            PayVault& payVault = session.client().payVault();
            return run(session,
                       [&](auto done, auto failed) { payVault.buy(items, true, done, failed); });
        };
    });
    CLI::App* consume = vault->add_subcommand("consume", "uses up items of the vault by their ids");
    consume->add_option("ID", args->keys, "the items' ids")->required();
    consume->callback([&chosen, args] {
        chosen = [args](Session& session) {
            std::vector<velloro::VaultItem> items;
            for (const std::string& id : args->keys) {
                // The command line knows only the ids, so the other fields of the item are filled
                // with an empty key, a zero date and no properties.
                items.emplace_back(id, "", 0, velloro::ValueMap());
            }
            PayVault& payVault = session.client().payVault();
            return run(session,
                       [&](auto done, auto failed) { payVault.consume(items, done, failed); });
        };
    });
    CLI::App* latest =
        vault->add_subcommand("history", "prints the vault's latest changes, newest first");
    // The check refuses 0 while the command line is parsed; without the option the 10 set in
    // VaultArgs stands.
    latest->add_option("--limit", args->limit, "how many (default 10)")
        ->type_name("N")
        ->check(CLI::PositiveNumber.description(""));
    latest->callback([&chosen, args] {
        chosen = [args](Session& session) { return history(session, args->limit); };
    });
}

}  // namespace velloro_cli
