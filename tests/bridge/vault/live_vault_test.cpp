/*
 * Drives the vault and partner services of a signed-in client against a live devserver and
 * compares the client's own copy of the state with what each operation should leave. The fixture
 * sets prices in the server's storage, points the static entry at the server and signs in a player
 * with a partner id. Most steps go through await, which clears the shared error, starts one call
 * and turns the loop until it succeeds or fails. A test then reads the error to tell acceptance
 * from refusal. Where the client's view is not enough, tests reach into the server's storage
 * directly.
 */
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "bridge/Client.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/display/Stage.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "server/DevServer.h"
#include "server/base/Crypto.h"
#include "server/vault/PartnerStore.h"
#include "server/vault/VaultStore.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/LiveBackend.h"
#include "utils/velloro/DisplayStage.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

// The vault and partner services of a client signed in to a real devserver on loopback ports.
// The server answers on its own threads; the test runs the client's loop until a callback ran.
class LiveVaultTest : public testsupport::LiveBackendTest {
  protected:
    // The base setup comes first because the steps below use the server and backend it provides.
    void SetUp() override {
        LiveBackendTest::SetUp();
        server.withStorage([](devserver::Storage& storage) {
            devserver::VaultStore store(storage.database());
            // The sums in the tests rest on these prices: a sword costs 30 and a potion 5.
            store.setPrice("zor-local", "sword", 30);
            store.setPrice("zor-local", "potion", 5);
        });
        Velloro::configure(backend->settings);

        // Signs in with an HMAC of the user id, keyed with the connection's secret. The connection
        // name and the secret must match those in configure, and the id is the one grant credits.
        Velloro::connect(
            stage, "zor-local", "game-server", "player-7",
            devserver::hmacSha256Hex("connection-secret", "player-7"), std::string("partner-x"),
            ClientCallback([this](std::shared_ptr<Client> c) { client = c; }), onError());
        // Waits for either outcome, so that a refused sign-in is reported with its own message by
        // the next line.
        ASSERT_TRUE(waitFor([&] { return client != nullptr || error.has_value(); }, "the sign-in"));
        ASSERT_TRUE(client) << (error ? error->message() : "");
    }
    // A fixture for a game with other settings adds them here.
    void configure(devserver::DevServerConfig& config) override {
        config.game.connections = {{"game-server", "connection-secret"}};
        config.game.testPayments = true;
    }

    // The entry is static and outlives the fixture, so default settings are put back before the
    // base takes its part down.
    void TearDown() override {
        Velloro::configure(ClientSettings());
        LiveBackendTest::TearDown();
    }

    // Runs one call that ends in `callback` or `errorHandler` and waits for it.
    void await(const std::function<void(DoneCallback, ErrorCallback)>& start) {
        bool done = false;
        // Without this, an error left by an earlier refused call would end the wait before the new
        // answer came.
        error.reset();
        start([&done] { done = true; }, onError());
        ASSERT_TRUE(
            waitFor([&] { return done || error.has_value(); }, "an answer from the devserver"));
    }
    // The callback writes into the fixture through this, so it must not run after the fixture is
    // gone. A later error replaces an earlier one.
    ErrorCallback onError() {
        return [this](const VelloroError& e) { error = e; };
    }
    // Credits the player's vault as the admin commands do.
    void grant(std::int64_t coins) {
        // Goes past the client, whose copy of the vault shows the coins only after a refresh or
        // another answered change.
        server.withStorage([coins](devserver::Storage& storage) {
            devserver::VaultChange change;
            change.type = "credit";
            change.coins = coins;
            devserver::VaultStore(storage.database()).apply({"zor-local", "player-7"}, change, 0);
        });
    }

    std::shared_ptr<platform::display::Stage> stage =
        std::make_shared<platform::display::Stage>(1000.0f, 1280.0f);
    std::shared_ptr<Client> client;
    // The last error a callback received; empty after a call through await that succeeded.
    std::optional<VelloroError> error;
};

TEST_F(LiveVaultTest, TheVaultCannotBeReadBeforeItIsLoaded) {
    PayVault& vault = client->payVault();
    EXPECT_FALSE(vault.loaded());
    // Each read is wrapped in a function so that one loop can demand the same error from all five.
    const std::vector<std::function<void()>> reads = {
        [&] { (void)vault.coins(); }, [&] { (void)vault.items(); },
        [&] { (void)vault.has("sword"); }, [&] { (void)vault.first("sword"); },
        [&] { (void)vault.count("sword"); }};
    for (const auto& read : reads) {
        try {
            read();
            // Reached only if the read did not throw.
            ADD_FAILURE() << "a read before the first refresh must throw";
        } catch (const VelloroError& e) {
            EXPECT_TRUE(e.type() == VelloroError::VaultNotLoaded());
            EXPECT_EQ(e.code(), 50);
        }
    }
    await([&](DoneCallback done, ErrorCallback failed) { vault.refresh(done, failed); });
    ASSERT_FALSE(error) << error->message();
    EXPECT_TRUE(vault.loaded());
    // After the refresh an empty vault is a valid answer: zero coins and no items, where the same
    // reads threw before.
    EXPECT_EQ(vault.coins(), 0);
    EXPECT_TRUE(vault.items().empty());
}

TEST_F(LiveVaultTest, TheClientsVaultFollowsEveryOperation) {
    PayVault& vault = client->payVault();
    grant(100);
    await([&](DoneCallback done, ErrorCallback failed) { vault.refresh(done, failed); });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(vault.coins(), 100);

    ValueMap colour;
    colour.set("colour", "red");
    // One sword and two potions cost 30 + 5 + 5 = 40, which takes the 100 coins down to 60. The
    // colour goes with the sword alone.
    await([&](DoneCallback done, ErrorCallback failed) {
        vault.buy({{"sword", colour}, {"potion", {}}, {"potion", {}}}, true, done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(vault.coins(), 60);
    EXPECT_TRUE(vault.has("sword"));
    EXPECT_EQ(vault.count("potion"), 2);
    EXPECT_FALSE(vault.has("shield"));
    ASSERT_TRUE(vault.first("sword"));
    // The payload given at the purchase comes back on the item.
    EXPECT_EQ(vault.first("sword")->get("colour"), Value("red"));
    EXPECT_GT(vault.first("sword")->purchaseDate(), 0);

    // 61 is one coin more than the vault holds, the smallest debit that must be refused.
    await([&](DoneCallback done, ErrorCallback failed) {
        vault.debit(61, "too much", done, failed);
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::NotEnoughCoins());
    EXPECT_EQ(vault.coins(), 60) << "a refused change keeps the state";

    // The same kind of change within the balance: 60 - 20 = 40.
    await([&](DoneCallback done, ErrorCallback failed) {
        vault.debit(20, "entry fee", done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(vault.coins(), 40);

    // A copy, so it goes on naming this one potion after the vault has changed. The second consume
    // below sends the same item again and is refused, although another potion is still there.
    const VaultItem potion = *vault.first("potion");
    await([&](DoneCallback done, ErrorCallback failed) { vault.consume({potion}, done, failed); });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(vault.count("potion"), 1);
    await([&](DoneCallback done, ErrorCallback failed) { vault.consume({potion}, done, failed); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::ItemNotInVault());
    EXPECT_EQ(vault.count("potion"), 1);

    // The fixture's settings do not turn client credit on, so both this and the gift below must
    // fail and leave coins and items alone.
    await([&](DoneCallback done, ErrorCallback failed) { vault.credit(5, "free", done, failed); });
    ASSERT_TRUE(error) << "the game does not let clients credit";
    EXPECT_TRUE(error->type() == VelloroError::AccessDenied());
    await([&](DoneCallback done, ErrorCallback failed) {
        vault.give({{"sword", {}}}, done, failed);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(vault.count("sword"), 1);
    EXPECT_EQ(vault.coins(), 40);

    std::vector<VaultHistoryEntry> page;
    // readHistory hands over entries and so does not fit await; the error is cleared by hand for
    // the same reason as there.
    error.reset();
    vault.readHistory(
        0, 2, [&](const std::vector<VaultHistoryEntry>& entries) { page = entries; }, onError());
    ASSERT_TRUE(waitFor([&] { return !page.empty() || error.has_value(); },
                        "an answer from the devserver"));
    ASSERT_EQ(page.size(), 2u);
    // The newest entry comes first: the consume followed the debit. The refused consume, credit
    // and gift came later still but left no entries.
    EXPECT_EQ(page[0].type, "consume");
    EXPECT_EQ(page[0].itemKeys, std::vector<std::string>{"potion"});
    EXPECT_EQ(page[1].type, "debit");
    EXPECT_EQ(page[1].amount, 20);
    EXPECT_EQ(page[1].reason, "entry fee");
    // The balance right after that debit, 60 - 20.
    EXPECT_EQ(page[1].coinsAfter, 40);
}

// A game that lets its clients credit coins and give items.
class LiveVaultWithClientCreditTest : public LiveVaultTest {
  protected:
    // The base settings must be kept, since the inherited sign-in needs its connection; this adds
    // only the one permission.
    void configure(devserver::DevServerConfig& config) override {
        LiveVaultTest::configure(config);
        config.game.allowClientCredit = true;
    }
};

TEST_F(LiveVaultWithClientCreditTest, CreditAndGiveUpdateTheClientsVault) {
    PayVault& vault = client->payVault();
    // No refresh comes before this, so the vault is still unloaded when the credit is sent.
    await(
        [&](DoneCallback done, ErrorCallback failed) { vault.credit(15, "bonus", done, failed); });
    ASSERT_FALSE(error) << error->message();
    EXPECT_TRUE(vault.loaded()) << "a change loads the vault as well as a refresh";
    EXPECT_EQ(vault.coins(), 15);

    ValueMap level;
    level.set("level", 3.0);
    await([&](DoneCallback done, ErrorCallback failed) {
        vault.give({{"sword", level}, {"trophy", {}}}, done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    // The gift costs nothing, even though a sword has a price of 30.
    EXPECT_EQ(vault.coins(), 15);
    EXPECT_EQ(vault.count("sword"), 1);
    EXPECT_EQ(vault.first("sword")->get("level"), Value(3.0));
    EXPECT_TRUE(vault.has("trophy")) << "a gift needs no catalogue entry";
}

TEST_F(LiveVaultTest, AChangeSentAgainWithItsPurchaseIdIsAppliedOnce) {
    PayVault& vault = client->payVault();
    grant(100);
    // The first attempt takes 100 - 30 = 70 coins. The second carries the same id and succeeds
    // too, but leaves 70 coins and one sword; applied again, it would leave 40 and two.
    for (int attempt = 0; attempt < 2; ++attempt) {
        await([&](DoneCallback done, ErrorCallback failed) {
            vault.buy({{"sword", {}}}, true, "order-17", done, failed);
        });
        ASSERT_FALSE(error) << error->message();
        EXPECT_EQ(vault.coins(), 70) << "attempt " << attempt;
        EXPECT_EQ(vault.count("sword"), 1);
    }
    // Debits follow the same rule under an id of their own: 70 - 10 = 60, and still 60 after the
    // repeat.
    for (int attempt = 0; attempt < 2; ++attempt) {
        await([&](DoneCallback done, ErrorCallback failed) {
            vault.debit(10, "fee", "fee-17", done, failed);
        });
        ASSERT_FALSE(error) << error->message();
        EXPECT_EQ(vault.coins(), 60) << "attempt " << attempt;
    }
    // order-17 already belongs to the purchase above, so a debit under it is refused instead of
    // being taken for a repeat.
    await([&](DoneCallback done, ErrorCallback failed) {
        vault.debit(10, "fee", "order-17", done, failed);
    });
    ASSERT_TRUE(error) << "a purchase id belongs to one kind of change";
    EXPECT_TRUE(error->type() == VelloroError::InvalidPurchaseArguments());
}

TEST_F(LiveVaultTest, CoinsBoughtOnTheStandInPageArriveWithUsePaymentInfo) {
    PayVault& vault = client->payVault();
    ValueMap purchase;
    purchase.set("coinamount", 40.0);
    std::optional<ValueMap> info;
    vault.getBuyCoinsInfo(
        "devserver", purchase, [&](const ValueMap& got) { info = got; }, onError());
    // The callbacks here deliver values, so the test waits on its own variables instead of using
    // await.
    ASSERT_TRUE(waitFor([&] { return info.has_value() || error.has_value(); },
                        "an answer from the devserver"));
    ASSERT_TRUE(info) << error->message();
    const std::string url = *info->get("url").text();
    // Cuts the server's base address off the front, because the post below takes a port and a
    // path.
    const std::string path = url.substr(server.httpBaseUrl().size());
    ASSERT_TRUE(path.starts_with("/payvault/")) << url;

    ValueMap use;
    // The payment id ties both attempts below to this one purchase.
    use.set("paymentid", *info->get("paymentid").text());
    std::optional<ValueMap> results;
    error.reset();
    // Tried before paying, to show that holding a payment id is not enough to get the coins.
    vault.usePaymentInfo(
        "devserver", use, [&](const ValueMap& got) { results = got; }, onError());
    ASSERT_TRUE(waitFor([&] { return results.has_value() || error.has_value(); },
                        "an answer from the devserver"));
    ASSERT_TRUE(error) << "the player has not paid yet";
    EXPECT_TRUE(error->type() == VelloroError::InvalidPurchaseArguments());

    // Plays the player's part on the payment page, straight to the server and without the client.
    EXPECT_EQ(devserver::testing::post(server.ports().http, path, "pay=1").status, 200);
    error.reset();
    // The request is the same as the refused one; only the payment in between has changed the
    // outcome.
    vault.usePaymentInfo(
        "devserver", use, [&](const ValueMap& got) { results = got; }, onError());
    ASSERT_TRUE(waitFor([&] { return results.has_value() || error.has_value(); },
                        "an answer from the devserver"));
    ASSERT_TRUE(results) << error->message();
    EXPECT_EQ(results->get("status"), Value("completed"));
    // This test never calls refresh, so the 40 coins must have come with the answer to
    // usePaymentInfo.
    EXPECT_EQ(vault.coins(), 40) << "using the payment brings the vault up to date";

    error.reset();
    // Only the error is awaited, so the success callback is left empty.
    vault.getBuyCoinsInfo("elsewhere", purchase, {}, onError());
    ASSERT_TRUE(waitFor([&] { return error.has_value(); }, "an answer from the devserver"));
    EXPECT_TRUE(error->type() == VelloroError::UnknownPayVaultProvider());
}

TEST_F(LiveVaultTest, PartnerPayStartsFromTheSignInsPartnerAndRecordsActions) {
    PartnerPay& partner = client->partnerPay();
    // Known before any partner call has been made: it is the id passed at the sign-in.
    EXPECT_EQ(partner.partnerId(), "partner-x");
    // Sent while partner-x is still the partner, which decides whom the server's total below
    // names.
    await([&](DoneCallback done, ErrorCallback failed) {
        partner.trigger("level-up", 2, done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    await([&](DoneCallback done, ErrorCallback failed) {
        partner.setTag("partner-y", done, failed);
    });
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(partner.partnerId(), "partner-y");
    await([&](DoneCallback done, ErrorCallback failed) { partner.setTag("", done, failed); });
    ASSERT_TRUE(error);
    EXPECT_EQ(partner.partnerId(), "partner-y") << "a refused tag keeps the one there";
    await([&](DoneCallback done, ErrorCallback failed) {
        partner.trigger("bad key", 1, done, failed);
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->type() == VelloroError::UnknownPartnerPayAction());

    std::vector<devserver::PartnerActionTotal> totals;
    server.withStorage([&](devserver::Storage& storage) {
        // Read from the server, since the client's answers do not show what was recorded.
        totals = devserver::PartnerStore(storage.database()).totals(std::nullopt);
    });
    // A single total: the action with the bad key was refused, and nothing was accepted after the
    // switch to partner-y.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].partnerId, "partner-x");
    // The 2 is the count passed to the one accepted trigger, not a number of calls.
    EXPECT_EQ(totals[0].count, 2);
}

TEST_F(LiveVaultTest, AThrowingCallbackIsReportedUnderTheVaultsLabel) {
    bool ran = false;
    // Called directly and not through await, because the success callback itself has to throw; ran
    // is set first so that the wait can end.
    client->payVault().refresh([&ran] {
        ran = true;
        throw std::runtime_error("the game's own fault");
    });
    ASSERT_TRUE(waitFor([&] { return ran; }, "an answer from the devserver"));
    EXPECT_TRUE(client->payVault().loaded()) << "the state is kept before the callback runs";

    // The report goes out on its own request with no callback: look in the server's log
    // between turns of the loop until it is there.
    std::vector<devserver::ErrorRecord> records;
    // The condition asks the server's storage each time it is checked, while waitFor keeps the
    // client's loop turning so that the report can leave.
    ASSERT_TRUE(waitFor(
        [&] {
            server.withStorage([&](devserver::Storage& storage) {
                records = storage.errorLog().list(std::nullopt);
            });
            return !records.empty();
        },
        "the error-log record"));
    // One throw must give exactly one record.
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].stacktrace);
    EXPECT_TRUE(records[0].stacktrace->ends_with("callback handler for PayVault.payVaultRefresh"))
        << *records[0].stacktrace;
}

}  // namespace
}  // namespace velloro
