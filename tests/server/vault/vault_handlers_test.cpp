/*
 * Drives the vault and partner methods of a running server the way a client does, and checks both
 * the answers and what was stored. The fixture starts the server with test payments on, signs in
 * alice and prices two items; each test then calls methods with her token. Helpers that go through
 * withStorage reach the store directly, so coins can be set up and results read without relying on
 * the methods under test. Two derived fixtures tighten the vault's limits before the start, and
 * the payment tests also post to the server's HTTP page.
 */
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/generated/messages/payvault.pb.h"
#include "server/rpc/ErrorCode.h"
#include "server/vault/PartnerStore.h"
#include "server/vault/VaultMessages.h"
#include "server/vault/VaultStore.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace messages = velloro::messages;

// An empty purchase id leaves the field unset, so the request looks like one from a client that
// asked for no protection against repeats.
messages::PayVaultCreditArgs creditArgs(std::uint32_t amount, const std::string& purchaseId = {}) {
    messages::PayVaultCreditArgs args;
    args.set_amount(amount);
    args.set_reason("test");
    if (!purchaseId.empty()) {
        args.set_purchase_id(purchaseId);
    }
    return args;
}

messages::PayVaultDebitArgs debitArgs(std::uint32_t amount, const std::string& purchaseId = {}) {
    messages::PayVaultDebitArgs args;
    args.set_amount(amount);
    if (!purchaseId.empty()) {
        args.set_purchase_id(purchaseId);
    }
    return args;
}

// Every item carries a colour of "red", so a test can check that the payload sent with a buy comes
// back as the item's property.
messages::PayVaultBuyArgs buyArgs(const std::vector<std::string>& keys, bool storeItems = true,
                                  const std::string& purchaseId = {}) {
    messages::PayVaultBuyArgs args;
    for (const std::string& key : keys) {
        auto* item = args.add_items();
        item->set_item_key(key);
        auto* property = item->add_payload();
        property->set_name("colour");
        property->mutable_value()->set_string("red");
    }
    args.set_store_items(storeItems);
    if (!purchaseId.empty()) {
        args.set_purchase_id(purchaseId);
    }
    return args;
}

// Holds the running server's signed-in player and the shortcuts to its store. A test that starts
// the server again must also sign in again, as token belongs to the earlier sign-in.
class VaultHandlersTest : public ServerTest {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_DATABASE();
        DevServerConfig settings = config();
        settings.game.testPayments = true;
        // The derived fixture's changes must be made here, because the settings are moved into the
        // server on the next line.
        adjust(settings);
        startServer(std::move(settings));
        token = signIn("alice");
        server.withStorage([](Storage& storage) {
            // Prices are written straight to the store once the server is up. A sword costs 30 and
            // a shield 20, and the sums in the tests below rest on these two numbers.
            VaultStore store(storage.database());
            store.setPrice("zor-local", "sword", 30);
            store.setPrice("zor-local", "shield", 20);
        });
    }

    std::string signIn(const std::string& userId, const std::string& partnerId = {}) {
        auto args = connectArgs(userId);
        if (!partnerId.empty()) {
            args.set_partner_id(partnerId);
        }
        const ApiAnswer answer = call(method::kConnect, args);
        EXPECT_TRUE(answer.success);
        // The whole answer is kept for tests that look at more than the token. Each sign-in
        // overwrites it, so it has to be read before the next one.
        lastConnect = answer.as<messages::ConnectOutput>();
        return lastConnect.token();
    }

    // Credits coins as the admin commands do, past the game's client rule.
    void grant(std::int64_t coins, const std::string& userId = "alice") {
        server.withStorage([&](Storage& storage) {
            // The grant goes through apply() and so leaves a history row of type "credit". Tests
            // that count rows or add up amounts have to allow for it.
            VaultChange change;
            change.type = "credit";
            change.coins = coins;
            VaultStore(storage.database()).apply({"zor-local", userId}, change, 0);
        });
    }

    VaultState stored(const std::string& userId = "alice") {
        VaultState state;
        server.withStorage([&](Storage& storage) {
            state = VaultStore(storage.database()).state({"zor-local", userId});
        });
        return state;
    }

    // Reads alice's rows only, newest first, so front() is her latest change. The default size is
    // large enough to bring back every row these tests write.
    std::vector<VaultHistoryEntry> history(std::int64_t page = 0, std::int64_t size = 1000) {
        std::vector<VaultHistoryEntry> entries;
        server.withStorage([&](Storage& storage) {
            entries = VaultStore(storage.database()).history({"zor-local", "alice"}, page, size);
        });
        return entries;
    }

    messages::PayVaultContents refresh() {
        const ApiAnswer answer =
            call(method::kPayVaultRefresh, messages::PayVaultRefreshArgs(), token);
        EXPECT_TRUE(answer.success);
        return answer.as<messages::PayVaultRefreshOutput>().vault_contents();
    }

    // A fixture of its own may change the server's settings before it starts.
    virtual void adjust(DevServerConfig&) {}

    // Starts a payment of the items, each with a payload of that many bytes; its id.
    std::string startItemPayment(int items, std::size_t payloadBytes = 1) {
        messages::PayVaultPaymentInfoArgs info;
        info.set_provider("devserver");
        for (int i = 0; i < items; ++i) {
            auto* item = info.add_items();
            item->set_item_key("shield");
            auto* property = item->add_payload();
            property->set_name("note");
            property->mutable_value()->set_string(std::string(payloadBytes, 'x'));
        }
        const ApiAnswer started = call(method::kPayVaultPaymentInfo, info, token);
        EXPECT_TRUE(started.success);
        // The payment's id is the first provider argument. A failed start gives an empty string,
        // so the list is not indexed when there may be nothing in it.
        return started.success
                   ? started.as<messages::PayVaultPaymentInfoOutput>().provider_arguments(0).value()
                   : std::string();
    }

    std::string token;
    messages::ConnectOutput lastConnect;
};

// An item with a note of that many bytes as its payload.
messages::PayVaultBuyItemInfo itemWithNote(std::size_t bytes) {
    messages::PayVaultBuyItemInfo item;
    item.set_item_key("shield");
    auto* property = item.add_payload();
    property->set_name("note");
    property->mutable_value()->set_string(std::string(bytes, 'x'));
    return item;
}

// The payload bytes the server keeps for such an item, as the client's encoding sends it.
std::size_t storedBytes(std::size_t noteBytes) {
    // The size is measured after a round trip through the client's encoder and the parser, because
    // the limit applies to the message as the server receives it. It counts more than the note's
    // own bytes, since the property's name is stored too.
    messages::PayVaultBuyArgs args;
    *args.add_items() = itemWithNote(noteBytes);
    messages::PayVaultBuyArgs received;
    EXPECT_TRUE(received.ParseFromString(velloro::encodeRequestBody(args)));
    return payloadBytes(received.items(0));
}

// A vault that holds few items.
class SmallVaultTest : public VaultHandlersTest {
  protected:
    // Six slots are exactly two payments of three items, which is what the test of simultaneous
    // payments relies on.
    void adjust(DevServerConfig& config) override { config.game.vault.maxItems = 6; }
};

// A vault whose payloads are small: one item of a 40-byte note fits, three of them and an
// empty one fill the vault.
class SmallPayloadVaultTest : public VaultHandlersTest {
  protected:
    void adjust(DevServerConfig& config) override {
        // The item limit equals the size of a 40-byte note, so 40 passes and 41 does not. The
        // vault's limit is built from the same measure, so both stay exact if the encoding
        // changes.
        config.game.vault.maxItemPayloadBytes = storedBytes(40);
        config.game.vault.maxPayloadBytes =
            static_cast<std::int64_t>(3 * storedBytes(40) + storedBytes(0));
    }
};

// Every change answers with the whole vault, so what a vault holds bounds those answers: a big
// payload, or many payloads together, are refused before they are stored.
TEST_F(SmallPayloadVaultTest, ItemPayloadsAndTheWholeVaultAreBounded) {
    // With 1000 coins and a price of 20, no refusal below can come from a lack of coins.
    grant(1000);
    const auto buyWith = [&](std::size_t noteBytes) {
        messages::PayVaultBuyArgs args;
        *args.add_items() = itemWithNote(noteBytes);
        args.set_store_items(true);
        return call(method::kPayVaultBuy, args, token);
    };
    EXPECT_EQ(errorOf(buyWith(41)).code, static_cast<int>(ErrorCode::ArgumentOutOfRange));
    messages::PayVaultPaymentInfoArgs info;
    info.set_provider("devserver");
    *info.add_items() = itemWithNote(1000);
    // The payment request is refused for the same reason as the buy but with another code: bad
    // payment contents are reported as invalid purchase arguments.
    EXPECT_EQ(errorOf(call(method::kPayVaultPaymentInfo, info, token)).code,
              static_cast<int>(ErrorCode::InvalidPurchaseArguments))
        << "a payment's items are bounded as a buy's";
    EXPECT_EQ(stored().coins, 1000) << "nothing was bought";

    for (int i = 0; i < 3; ++i) {
        const ApiAnswer bought = buyWith(40);
        ASSERT_TRUE(bought.success) << i << " " << errorOf(bought).message;
    }
    // This item is within its own limit. After three of its size, only the room for an empty note
    // is left, so it is the total that refuses it.
    EXPECT_EQ(errorOf(buyWith(40)).code, static_cast<int>(ErrorCode::ArgumentOutOfRange))
        << "the payloads together pass the vault's limit";
    EXPECT_EQ(stored().items.size(), 3u);
    EXPECT_EQ(stored().coins, 1000 - 3 * 20) << "the refused buy took no coins";
    // An empty note takes exactly the room that is left, so this also shows that a vault may be
    // filled right up to its limit.
    EXPECT_TRUE(buyWith(0).success) << "an item of a small payload still fits";
}

// The item cap is checked when a payment is paid, not only when it starts: payments started
// while the vault was empty and paid at once fill it to its cap and no further.
TEST_F(SmallVaultTest, PaymentsPaidAtOnceStayWithinTheItemCap) {
    constexpr int kPayments = 6;
    std::vector<std::string> pages;
    // All six payments are started before any is paid. Each asks for three items against an empty
    // vault with six slots, so each passes the check at the start, though together they ask for
    // 18.
    for (int i = 0; i < kPayments; ++i) {
        pages.push_back("/payvault/" + startItemPayment(3));
    }
    std::atomic<int> paid{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> payers;
    for (const std::string& page : pages) {
        // The page is copied into the thread, so it does not depend on the loop variable that
        // changes while the threads run.
        payers.emplace_back([&, page] {
            const int status = post(ports.http, page, "pay=1").status;
            (status == 200 ? paid : refused)++;
            EXPECT_TRUE(status == 200 || status == 409) << status;
        });
    }
    for (std::thread& payer : payers) {
        payer.join();
    }
    // Whichever payments win, two of them bring 2 * 3 = 6 items, and the other four are answered
    // with 409. Fewer than two paid would mean a payment was refused although it still fitted.
    EXPECT_EQ(stored().items.size(), 6u);
    EXPECT_EQ(paid.load(), 2);
    EXPECT_EQ(refused.load(), kPayments - 2);
    EXPECT_EQ(history().size(), 2u) << "one history row per paid payment, none for a refused one";
}

TEST_F(VaultHandlersTest, ANewVaultIsEmptyAndEveryMethodNeedsASignIn) {
    const auto contents = refresh();
    EXPECT_EQ(contents.coins(), 0);
    EXPECT_EQ(contents.items_size(), 0);
    EXPECT_EQ(contents.version(), "0");

    // The call is made without a token, and the refusal must come from the missing sign-in, since
    // the same method has just worked for alice.
    const ApiAnswer anonymous = call(method::kPayVaultRefresh, messages::PayVaultRefreshArgs());
    EXPECT_EQ(errorOf(anonymous).code, static_cast<int>(ErrorCode::AccessDenied));
}

TEST_F(VaultHandlersTest, ClientCreditAndGiveAreRefusedUnlessTheGameAllowsThem) {
    messages::PayVaultGiveArgs give;
    give.add_items()->set_item_key("sword");

    EXPECT_EQ(errorOf(call(method::kPayVaultCredit, creditArgs(50), token)).code,
              static_cast<int>(ErrorCode::AccessDenied));
    EXPECT_EQ(errorOf(call(method::kPayVaultGive, give, token)).code,
              static_cast<int>(ErrorCode::AccessDenied));
    EXPECT_EQ(stored().coins, 0);
    EXPECT_TRUE(stored().items.empty());
    EXPECT_TRUE(history().empty()) << "a refused change leaves no history row";

    // The permission is a server setting, so the server is started again with it and alice signs
    // in again for a new token.
    auto allowing = config();
    allowing.game.allowClientCredit = true;
    startServer(allowing);
    token = signIn("alice");
    const ApiAnswer credited = call(method::kPayVaultCredit, creditArgs(50), token);
    ASSERT_TRUE(credited.success);
    EXPECT_EQ(credited.as<messages::PayVaultCreditOutput>().vault_contents().coins(), 50);
    const ApiAnswer given = call(method::kPayVaultGive, give, token);
    ASSERT_TRUE(given.success);
    const auto items = given.as<messages::PayVaultGiveOutput>().vault_contents().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].item_key(), "sword");
    EXPECT_EQ(stored().coins, 50) << "a gift costs nothing";
}

TEST_F(VaultHandlersTest, BuyDebitsTheCataloguePriceAndAddsTheItemsTogether) {
    // The 100 coins pay for the sword and the shield, 30 + 20, and leave the 50 checked below.
    grant(100);
    const ApiAnswer bought = call(method::kPayVaultBuy, buyArgs({"sword", "shield"}), token);
    ASSERT_TRUE(bought.success);
    const auto contents = bought.as<messages::PayVaultBuyOutput>().vault_contents();
    EXPECT_EQ(contents.coins(), 50);
    ASSERT_EQ(contents.items_size(), 2);
    EXPECT_EQ(contents.items(0).item_key(), "sword");
    EXPECT_EQ(contents.items(0).purchase_date(), 1700000000000);
    ASSERT_EQ(contents.items(0).properties_size(), 1);
    EXPECT_EQ(contents.items(0).properties(0).value().string(), "red");
    // Each bought item gets an id of its own; consume names items by it, so two items must not
    // share one.
    EXPECT_NE(contents.items(0).id(), contents.items(1).id());

    // A buy without stored items still takes its price: 50 - 20 = 30 coins are left and the vault
    // keeps its two items. The history row is then the only trace of what was bought.
    const ApiAnswer recordOnly = call(method::kPayVaultBuy, buyArgs({"shield"}, false), token);
    ASSERT_TRUE(recordOnly.success);
    EXPECT_EQ(recordOnly.as<messages::PayVaultBuyOutput>().vault_contents().items_size(), 2)
        << "without store_items the purchase is only paid and recorded";
    EXPECT_EQ(history().front().itemKeys, std::vector<std::string>{"shield"});

    // 30 coins left: two swords cost 60, so neither the coins nor the items move.
    const ApiAnswer tooDear = call(method::kPayVaultBuy, buyArgs({"sword", "sword"}), token);
    EXPECT_EQ(errorOf(tooDear).code, static_cast<int>(ErrorCode::NotEnoughCoins));
    EXPECT_EQ(stored().coins, 30);
    EXPECT_EQ(stored().items.size(), 2u);
    // The three rows are the grant and the two buys that went through; the refused one added none.
    EXPECT_EQ(history().size(), 3u);

    // The 30 coins would pay for the sword alone. The key without a price refuses the whole order,
    // so the sword is neither charged nor delivered.
    const ApiAnswer unknown = call(method::kPayVaultBuy, buyArgs({"sword", "dragon"}), token);
    EXPECT_EQ(errorOf(unknown).code, static_cast<int>(ErrorCode::InvalidPurchaseArguments));
    EXPECT_EQ(stored().coins, 30);
}

TEST_F(VaultHandlersTest, DebitNeverGoesBelowZero) {
    grant(10);
    // One coin more than the vault holds is refused, and the same amount exactly is accepted next,
    // which puts the limit at a balance of zero.
    EXPECT_EQ(errorOf(call(method::kPayVaultDebit, debitArgs(11), token)).code,
              static_cast<int>(ErrorCode::NotEnoughCoins));
    const ApiAnswer exact = call(method::kPayVaultDebit, debitArgs(10), token);
    ASSERT_TRUE(exact.success);
    EXPECT_EQ(exact.as<messages::PayVaultDebitOutput>().vault_contents().coins(), 0);
    // A debit of zero is an error of the argument, not of the balance, and so has its own code
    // even though the vault is now empty.
    EXPECT_EQ(errorOf(call(method::kPayVaultDebit, debitArgs(0), token)).code,
              static_cast<int>(ErrorCode::ArgumentOutOfRange));
}

TEST_F(VaultHandlersTest, AChangeRepeatedWithItsPurchaseIdIsAppliedOnce) {
    grant(100);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // All three attempts carry the same id "p-1". A client that lost the first answer can
        // therefore repeat the call: it gets success and 100 - 30 = 70 coins each time.
        const ApiAnswer answer = call(method::kPayVaultBuy, buyArgs({"sword"}, true, "p-1"), token);
        ASSERT_TRUE(answer.success);
        EXPECT_EQ(answer.as<messages::PayVaultBuyOutput>().vault_contents().coins(), 70)
            << "every attempt answers with the vault after the one purchase";
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(call(method::kPayVaultDebit, debitArgs(5, "d-1"), token).success);
    }
    // The two debits with "d-1" count once as well: 70 - 5 = 65.
    EXPECT_EQ(stored().coins, 65);
    EXPECT_EQ(stored().items.size(), 1u);
    EXPECT_EQ(history().size(), 3u) << "the grant, one buy and one debit";

    // The id "p-1" already stands for a buy. Answering a debit with that buy's result would tell
    // the client that its debit was done, so a reuse for another kind of change is refused.
    const ApiAnswer otherKind = call(method::kPayVaultDebit, debitArgs(5, "p-1"), token);
    EXPECT_EQ(errorOf(otherKind).code, static_cast<int>(ErrorCode::InvalidPurchaseArguments));

    const std::string bob = signIn("bob");
    grant(100, "bob");
    ASSERT_TRUE(call(method::kPayVaultBuy, buyArgs({"sword"}, true, "p-1"), bob).success);
    EXPECT_EQ(stored("bob").coins, 70) << "purchase ids are each player's own";
}

TEST_F(VaultHandlersTest, ConsumeRemovesAllTheItemsOrNone) {
    grant(100);
    const auto contents = call(method::kPayVaultBuy, buyArgs({"sword", "shield"}), token)
                              .as<messages::PayVaultBuyOutput>()
                              .vault_contents();
    const std::string sword = contents.items(0).id();
    const std::string shield = contents.items(1).id();

    // Each list breaks one rule: an id that is not in the vault, one item named twice, text that
    // is not an id, and an empty id. Three of the lists also name a real item, which must still be
    // there after the refusal.
    const std::vector<std::vector<std::string>> refused = {
        {sword, "999"}, {sword, sword}, {"not-an-id"}, {shield, ""}};
    for (const auto& ids : refused) {
        messages::PayVaultConsumeArgs args;
        for (const std::string& id : ids) {
            args.add_ids(id);
        }
        EXPECT_EQ(errorOf(call(method::kPayVaultConsume, args, token)).code,
                  static_cast<int>(ErrorCode::ItemNotInVault))
            << ids.front() << "," << ids.back();
        EXPECT_EQ(stored().items.size(), 2u);
    }

    // The id exists, but in alice's vault. The error is the same as for an unknown id, so bob does
    // not learn that the item exists.
    const std::string bob = signIn("bob");
    messages::PayVaultConsumeArgs others;
    others.add_ids(sword);
    EXPECT_EQ(errorOf(call(method::kPayVaultConsume, others, bob)).code,
              static_cast<int>(ErrorCode::ItemNotInVault))
        << "nobody consumes another player's item";

    messages::PayVaultConsumeArgs args;
    args.add_ids(sword);
    const ApiAnswer consumed = call(method::kPayVaultConsume, args, token);
    ASSERT_TRUE(consumed.success);
    const auto after = consumed.as<messages::PayVaultConsumeOutput>().vault_contents();
    ASSERT_EQ(after.items_size(), 1);
    EXPECT_EQ(after.items(0).id(), shield);
    // The row records the item's key, not its id, so the history still says what was consumed
    // after the item itself is gone.
    EXPECT_EQ(history().front().type, "consume");
    EXPECT_EQ(history().front().itemKeys, std::vector<std::string>{"sword"});
}

TEST_F(VaultHandlersTest, HistoryComesInPagesNewestFirst) {
    grant(1000);
    // Every debit takes a different amount, so the amounts in a page show which rows it holds and
    // in what order. With the grant there are 25 rows.
    for (std::uint32_t amount = 1; amount <= 24; ++amount) {
        ASSERT_TRUE(call(method::kPayVaultDebit, debitArgs(amount), token).success);
    }
    auto page = [&](std::uint32_t number, std::uint32_t size) {
        messages::PayVaultReadHistoryArgs args;
        args.set_page(number);
        args.set_page_size(size);
        const ApiAnswer answer = call(method::kPayVaultReadHistory, args, token);
        EXPECT_TRUE(answer.success);
        std::vector<int> amounts;
        const auto output = answer.as<messages::PayVaultReadHistoryOutput>();
        for (const auto& entry : output.entries()) {
            amounts.push_back(entry.amount());
        }
        return amounts;
    };
    EXPECT_EQ(page(0, 3), (std::vector<int>{24, 23, 22}));
    // Page numbers start at 0, so page 1 of size 10 skips the ten newest rows, 24 down to 15, and
    // starts at 14.
    EXPECT_EQ(page(1, 10), (std::vector<int>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5}));
    // Two full pages leave five of the 25 rows, and the oldest is the grant of 1000.
    EXPECT_EQ(page(2, 10), (std::vector<int>{4, 3, 2, 1, 1000})) << "the last page is short";
    EXPECT_TRUE(page(3, 10).empty());
    EXPECT_EQ(page(0, 0).size(), 10u) << "page size 0 takes the default";

    messages::PayVaultReadHistoryArgs tooLarge;
    // A page size above the limit is refused rather than cut down, so the client does not take a
    // shortened page for the last one.
    tooLarge.set_page_size(101);
    EXPECT_EQ(errorOf(call(method::kPayVaultReadHistory, tooLarge, token)).code,
              static_cast<int>(ErrorCode::ArgumentOutOfRange));

    const auto newest = history(0, 1).front();
    EXPECT_EQ(newest.type, "debit");
    // The debits 1 to 24 add up to 24 * 25 / 2 = 300, so the newest row has to show 700 coins.
    EXPECT_EQ(newest.coinsAfter, 1000 - 300);
}

// Many clients of one player buy and debit at once: the coins never go below zero, and the
// coins spent are exactly those of the changes that went through.
TEST_F(VaultHandlersTest, ParallelBuysAndDebitsNeverOverdrawOrLoseACoin) {
    // The threads ask for far more than there is. Of the 96 calls 48 are buys at 30 and 48 are
    // debits of 7, which makes 1776 coins against 500, so some must be refused.
    constexpr int kStart = 500;
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 12;
    grant(kStart);
    std::atomic<int> spent{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                // Adding the thread's number makes neighbouring threads start with different
                // calls, so buys and debits overlap from the beginning.
                const bool buying = (t + i) % 2 == 0;
                const ApiAnswer answer = buying
                                             ? call(method::kPayVaultBuy, buyArgs({"sword"}), token)
                                             : call(method::kPayVaultDebit, debitArgs(7), token);
                if (answer.success) {
                    spent += buying ? 30 : 7;
                } else {
                    // Running out of coins is the one refusal allowed. An error caused by the
                    // calls meeting in the database would show up here as another code.
                    EXPECT_EQ(errorOf(answer).code, static_cast<int>(ErrorCode::NotEnoughCoins));
                    ++refused;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_GT(refused.load(), 0) << "the calls ask for more than the vault holds";
    const VaultState state = stored();
    EXPECT_EQ(state.coins, kStart - spent.load());
    EXPECT_GE(state.coins, 0);
    const auto rows = history();
    // One row is the grant, and each call that went through adds one: with 60 of the 96 refused
    // there would be 1 + 96 - 60 = 37 rows.
    EXPECT_EQ(static_cast<int>(rows.size()), 1 + kThreads * kCallsPerThread - refused.load());
    std::int64_t debited = 0;
    for (const VaultHistoryEntry& row : rows) {
        // The grant is left out of the sum, as it is the only row that adds coins.
        if (row.type != "credit") {
            debited += row.amount;
        }
    }
    EXPECT_EQ(debited, spent.load());
    // The newest row has to agree with the stored balance, so the rows must be ordered as the
    // changes were applied even when they came from different threads.
    EXPECT_EQ(rows.front().coinsAfter, state.coins);
}

TEST_F(VaultHandlersTest, APaymentOnTheStandInPageCreditsOnceAndIsThenUsed) {
    messages::PayVaultPaymentInfoArgs info;
    info.set_provider("devserver");
    auto* amount = info.add_purchase_arguments();
    amount->set_key("coinamount");
    amount->set_value("250");
    const ApiAnswer started = call(method::kPayVaultPaymentInfo, info, token);
    ASSERT_TRUE(started.success);
    std::map<std::string, std::string> arguments;
    const auto startedOutput = started.as<messages::PayVaultPaymentInfoOutput>();
    // The arguments are gathered by key, so this test does not depend on their order.
    for (const auto& pair : startedOutput.provider_arguments()) {
        arguments[pair.key()] = pair.value();
    }
    const std::string paymentId = arguments["paymentid"];
    ASSERT_EQ(paymentId.size(), 32u);
    const std::string page = "/payvault/" + paymentId;
    EXPECT_EQ(arguments["url"], server.httpBaseUrl() + page);

    messages::PayVaultUsePaymentInfoArgs use;
    use.set_provider("devserver");
    auto* id = use.add_provider_arguments();
    id->set_key("paymentid");
    id->set_value(paymentId);
    // At this point the payment exists but has not been paid on the page, so the client cannot
    // claim its result.
    EXPECT_EQ(errorOf(call(method::kPayVaultUsePaymentInfo, use, token)).code,
              static_cast<int>(ErrorCode::InvalidPurchaseArguments))
        << "not paid yet";

    const HttpAnswer shown = get(ports.http, page);
    EXPECT_EQ(shown.status, 200);
    EXPECT_NE(shown.body.find("250 coins"), std::string::npos);
    EXPECT_EQ(post(ports.http, page, "pay=1").status, 200);
    // The second POST gets the same 200 as the first but must not add coins: the balance stays at
    // 250 rather than 500.
    EXPECT_EQ(post(ports.http, page, "pay=1").status, 200) << "paying twice is harmless";
    EXPECT_EQ(stored().coins, 250);
    EXPECT_EQ(get(ports.http, "/payvault/0123").status, 404);

    // The payment is paid by now, so bob's refusal can only come from whose payment it is.
    const std::string bob = signIn("bob");
    EXPECT_EQ(errorOf(call(method::kPayVaultUsePaymentInfo, use, bob)).code,
              static_cast<int>(ErrorCode::InvalidPurchaseArguments))
        << "only the player who started a payment uses it";

    const ApiAnswer used = call(method::kPayVaultUsePaymentInfo, use, token);
    ASSERT_TRUE(used.success);
    const auto output = used.as<messages::PayVaultUsePaymentInfoOutput>();
    // The coins arrived with the POST. Using the payment reports the vault and must not credit it
    // a second time, so the sum is still 250.
    EXPECT_EQ(output.vault_contents().coins(), 250);
    ASSERT_GE(output.provider_results_size(), 2);
    EXPECT_EQ(output.provider_results(1).value(), "completed");
}

// The stand-in page pays for nothing: a browser on another site must not pay a payment whose
// id it learnt, and a server started without test payments has no such page at all.
TEST_F(VaultHandlersTest, TheStandInPagePaysOnlyFromItsOwnOriginAndOnlyWhenAskedFor) {
    messages::PayVaultPaymentInfoArgs info;
    info.set_provider("devserver");
    auto* amount = info.add_purchase_arguments();
    amount->set_key("coinamount");
    // This is the largest amount a payment accepts; the next test shows 1000001 being refused.
    amount->set_value("1000000");
    const ApiAnswer started = call(method::kPayVaultPaymentInfo, info, token);
    ASSERT_TRUE(started.success);
    const std::string page =
        "/payvault/" +
        started.as<messages::PayVaultPaymentInfoOutput>().provider_arguments(0).value();

    struct Case {
        std::map<std::string, std::string> headers;
        int status;
    };
    const std::string own = server.httpBaseUrl();
    // The cases cover a foreign site, the origin "null", a host that merely begins with the
    // server's own address, and the two headers disagreeing. The third fails only if the origin is
    // compared as a whole, and the last shows that Sec-Fetch-Site is enough to refuse without an
    // Origin.
    const std::vector<Case> refused = {
        {{{"Origin", "http://evil.example"}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Origin", own + ".evil.example"}}, 403},
        {{{"Origin", own}, {"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Sec-Fetch-Site", "same-site"}}, 403},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(post(ports.http, page, "pay=1", c.headers).status, c.status)
            << c.headers.begin()->second;
    }
    EXPECT_EQ(stored().coins, 0) << "no refused POST paid";
    // The same payment is then paid with both headers naming the server's own page, so the
    // refusals above did not use it up.
    EXPECT_EQ(post(ports.http, page, "pay=1", {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}})
                  .status,
              200);
    EXPECT_EQ(stored().coins, 1000000);

    // The plain configuration leaves test payments off, unlike the one in SetUp. The page is then
    // missing, and starting a payment fails as a provider that is not set up, not as an unknown
    // one.
    startServer(config());
    token = signIn("alice");
    EXPECT_EQ(post(ports.http, page, "pay=1").status, 404) << "no page without test payments";
    EXPECT_EQ(errorOf(call(method::kPayVaultPaymentInfo, info, token)).code,
              static_cast<int>(ErrorCode::InvalidPayVaultProviderSetup));
}

TEST_F(VaultHandlersTest, PaymentInfoChecksTheProviderAndWhatItBuys) {
    // A null coin amount or item key means that the request leaves that part out.
    struct Case {
        const char* provider;
        const char* coinAmount;
        const char* itemKey;
        ErrorCode expected;
    };
    // After the unknown provider, the cases ask for nothing at all, for zero coins, for an amount
    // that is no number, for one coin above the limit and for an item without a price.
    const std::vector<Case> cases = {
        {"paypal", "10", nullptr, ErrorCode::UnknownPayVaultProvider},
        {"devserver", nullptr, nullptr, ErrorCode::InvalidPurchaseArguments},
        {"devserver", "0", nullptr, ErrorCode::InvalidPurchaseArguments},
        {"devserver", "ten", nullptr, ErrorCode::InvalidPurchaseArguments},
        {"devserver", "1000001", nullptr, ErrorCode::InvalidPurchaseArguments},
        {"devserver", nullptr, "dragon", ErrorCode::InvalidPurchaseArguments},
    };
    for (const Case& c : cases) {
        messages::PayVaultPaymentInfoArgs args;
        args.set_provider(c.provider);
        if (c.coinAmount != nullptr) {
            auto* pair = args.add_purchase_arguments();
            pair->set_key("coinamount");
            pair->set_value(c.coinAmount);
        }
        if (c.itemKey != nullptr) {
            args.add_items()->set_item_key(c.itemKey);
        }
        EXPECT_EQ(errorOf(call(method::kPayVaultPaymentInfo, args, token)).code,
                  static_cast<int>(c.expected))
            << c.provider << " " << (c.coinAmount ? c.coinAmount : "-") << " "
            << (c.itemKey ? c.itemKey : "-");
    }

    // Here the payment buys the item itself. Alice has no coins, so delivery must not debit the
    // vault, and her balance is still 0 afterwards.
    messages::PayVaultPaymentInfoArgs direct;
    direct.set_provider("devserver");
    direct.add_items()->set_item_key("shield");
    const ApiAnswer started = call(method::kPayVaultPaymentInfo, direct, token);
    ASSERT_TRUE(started.success);
    const std::string paymentId =
        started.as<messages::PayVaultPaymentInfoOutput>().provider_arguments(0).value();
    EXPECT_EQ(post(ports.http, "/payvault/" + paymentId, "pay=1").status, 200);
    ASSERT_EQ(stored().items.size(), 1u) << "a direct purchase delivers the items";
    EXPECT_EQ(stored().items[0].itemKey, "shield");
    EXPECT_EQ(stored().coins, 0);

    // Unpaid payments are bounded per player; a paid one no longer counts.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(call(method::kPayVaultPaymentInfo, direct, token).success) << i;
    }
    EXPECT_EQ(errorOf(call(method::kPayVaultPaymentInfo, direct, token)).code,
              static_cast<int>(ErrorCode::ArgumentOutOfRange));
}

TEST_F(VaultHandlersTest, PartnerActionsAreRecordedUnderThePlayersTag) {
    // Only a player's first partner id is kept at sign-in: the second sign-in names "partner-b"
    // and is still answered with "partner-a".
    signIn("carol", "partner-a");
    EXPECT_EQ(lastConnect.partner_id(), "partner-a");
    const std::string carol = signIn("carol", "partner-b");
    EXPECT_EQ(lastConnect.partner_id(), "partner-a") << "the first partner keeps the player";

    messages::PartnerPayTriggerArgs trigger;
    trigger.set_key("level-up");
    trigger.set_count(2);
    // Carol's action counts for partner-a. Alice has no partner yet, so the same action from her
    // is recorded under an empty partner id.
    ASSERT_TRUE(call(method::kPartnerPayTrigger, trigger, carol).success);
    ASSERT_TRUE(call(method::kPartnerPayTrigger, trigger, token).success);

    messages::PartnerPaySetTagArgs tag;
    tag.set_partner_id("partner-b");
    // Setting the tag changes where alice's next action is counted. The one she made before stays
    // under the empty id, which is why the totals below have three rows.
    ASSERT_TRUE(call(method::kPartnerPaySetTag, tag, token).success);
    ASSERT_TRUE(call(method::kPartnerPayTrigger, trigger, token).success);
    // She signs in without naming a partner and still gets "partner-b", so the tag is stored with
    // the player and not just with her session.
    signIn("alice");
    EXPECT_EQ(lastConnect.partner_id(), "partner-b");

    trigger.set_count(0);
    EXPECT_EQ(errorOf(call(method::kPartnerPayTrigger, trigger, token)).code,
              static_cast<int>(ErrorCode::ArgumentOutOfRange));
    // The count is made valid again, so the space in the key is the only thing wrong with the next
    // request.
    trigger.set_count(1);
    trigger.set_key("no spaces");
    EXPECT_EQ(errorOf(call(method::kPartnerPayTrigger, trigger, token)).code,
              static_cast<int>(ErrorCode::UnknownPartnerPayAction));

    std::vector<PartnerActionTotal> totals;
    server.withStorage([&](Storage& storage) {
        totals = PartnerStore(storage.database()).totals(std::string("zor-local"));
    });
    // The rows come in order of partner id, the empty one first. The two refused calls left
    // nothing, or there would be a further action to list.
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].partnerId, "") << "alice had no tag at first";
    EXPECT_EQ(totals[1].partnerId, "partner-a");
    // The total adds up the count sent with the action, not the number of calls: carol made one
    // call with a count of 2.
    EXPECT_EQ(totals[1].count, 2);
    EXPECT_EQ(totals[2].partnerId, "partner-b");
    EXPECT_EQ(totals[2].players, 1);
}

}  // namespace
}  // namespace devserver::testing
