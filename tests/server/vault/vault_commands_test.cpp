/*
 * Checks the vault's admin commands by calling their functions on an in-memory Storage, and the
 * player's commands by running velloro-cli as a child process against a test server. The functions
 * take amounts as text, write their result to a stream and throw std::invalid_argument for input
 * they refuse. The command-line program is judged by its joined output and its exit status, 1 when
 * the server refuses and 2 when the command itself is incomplete.
 */
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/admin/VaultCommands.h"
#include "server/vault/PartnerStore.h"
#include "server/vault/VaultStore.h"
#include "tests/server/SignInHelpers.h"

namespace devserver::testing {
namespace {

namespace fs = std::filesystem;

TEST(VaultCommandsTest, TheCatalogueTakesItemsAndNewPrices) {
    Storage storage(":memory:");
    std::ostringstream out;
    addCatalogueItem(storage, "zor-local", "sword", "30", out);
    addCatalogueItem(storage, "zor-local", "potion", "5", out);
    // Adding a key again replaces its price, so sword is listed once, at 25. The list is ordered
    // by key, and the axe of the other game stays out of it.
    addCatalogueItem(storage, "zor-local", "sword", "25", out);
    addCatalogueItem(storage, "other-game", "axe", "1", out);
    std::ostringstream list;
    listCatalogue(storage, "zor-local", list);
    EXPECT_EQ(list.str(), "potion 5\nsword 25\n");

    // The refused input covers a key with a space, an empty key, and prices that are negative, not
    // a number, fractional or too large for 32 bits.
    for (const auto& [key, price] :
         std::vector<std::pair<std::string, std::string>>{{"two words", "1"},
                                                          {"", "1"},
                                                          {"ok", "-1"},
                                                          {"ok", "ten"},
                                                          {"ok", "1.5"},
                                                          {"ok", "99999999999"}}) {
        EXPECT_THROW(addCatalogueItem(storage, "zor-local", key, price, out), std::invalid_argument)
            << key << " " << price;
    }
}

TEST(VaultCommandsTest, CreditAndShowWorkOnKnownUsersOnly) {
    Storage storage(":memory:");
    // alice has to exist first: creditVault() refuses an unknown user instead of opening a vault
    // for the name.
    storage.users().ensureUser("zor-local", "alice", "connect", 1);
    std::ostringstream out;
    EXPECT_THROW(creditVault(storage, "zor-local", "nobody", "5", "gift", 2, out),
                 std::invalid_argument);
    EXPECT_THROW(creditVault(storage, "zor-local", "alice", "0", "gift", 2, out),
                 std::invalid_argument);
    creditVault(storage, "zor-local", "alice", "40", "welcome gift", 2, out);
    creditVault(storage, "zor-local", "alice", "2", "", 3, out);
    // Two lines for four calls: the two refused credits wrote nothing to the stream.
    EXPECT_EQ(out.str(), "alice: 40 coins\nalice: 42 coins\n");
    // The amount by itself would fit; the total, 42 + 2147483647, passes the largest signed 32-bit
    // number.
    EXPECT_THROW(creditVault(storage, "zor-local", "alice", "2147483647", "", 4, out),
                 std::invalid_argument)
        << "a vault cannot hold more than the messages can carry";

    std::ostringstream shown;
    showVault(storage, "zor-local", "alice", shown);
    // The first line is the vault, and the history follows, one entry a line with the newest
    // first.
    std::istringstream lines(shown.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, R"({"coins":42,"items":[]})");
    std::getline(lines, line);
    EXPECT_NE(line.find(R"("amount":2)"), std::string::npos) << "the newest change comes first";
    std::getline(lines, line);
    EXPECT_NE(line.find(R"("reason":"welcome gift")"), std::string::npos);
    EXPECT_THROW(showVault(storage, "zor-local", "nobody", shown), std::invalid_argument);
}

TEST(VaultCommandsTest, PartnerListAddsUpEachTagAndAction) {
    Storage storage(":memory:");
    PartnerStore partners(storage.database());
    partners.setTag({"zor-local", "alice"}, "ads-1");
    partners.setTag({"zor-local", "bob"}, "ads-1");
    // alice's 2 and bob's 1 add up to 3 under ads-1 from two players. carol has no tag and is
    // counted under the empty one, and dan's action belongs to another game.
    partners.recordAction({"zor-local", "alice"}, "level-up", 2, 1);
    partners.recordAction({"zor-local", "bob"}, "level-up", 1, 2);
    partners.recordAction({"zor-local", "carol"}, "level-up", 1, 3);
    partners.recordAction({"other-game", "dan"}, "level-up", 1, 4);
    std::ostringstream out;
    listPartnerActions(storage, std::string("zor-local"), out);
    EXPECT_EQ(out.str(), R"({"action":"level-up","count":1,"partnerId":"","players":1})"
                         "\n"
                         R"({"action":"level-up","count":3,"partnerId":"ads-1","players":2})"
                         "\n");
}

// velloro-cli against a devserver of this test: its output and exit status.
class VaultCliTest : public ServerTest {
  protected:
    struct Run {
        // Stays -1 when the command could not be started or did not exit normally, so it cannot be
        // taken for a real exit status.
        int status = -1;
        std::string out;
    };

    void SetUp() override {
        ServerTest::SetUp();
        // The name and password are the ones that cli() puts on its command line. A failed
        // assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(call(method::kSimpleRegister, registerArgs("bob", "secret1", "bob@example.org"))
                        .success);
        server.withStorage([](Storage& storage) {
            VaultStore store(storage.database());
            store.setPrice("zor-local", "potion", 5);
        });
    }

    // Runs the command with its error output joined to the standard output. The words are the
    // test's own, without quotes or shell characters.
    Run cli(const std::string& words) {
        const fs::path binary = fs::path(BINARY_DIR) / "tools" / "velloro-cli";
        const std::string command = binary.string() + " --api " + server.apiBaseUrl() +
                                    " --user bob --password secret1 " + words + " 2>&1";
        Run run;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return run;
        }
        char buffer[4096];
        std::size_t got = 0;
        // Reads until the command closes its end; calling pclose() sooner could cut off a command
        // that is still writing.
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            run.out.append(buffer, got);
        }
        const int status = pclose(pipe);
        // pclose() returns a wait status, not the exit code, so the code has to be extracted, and
        // exists only after a normal exit.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
};

TEST_F(VaultCliTest, VaultCommandsPrintTheVaultAfterEachChange) {
    EXPECT_EQ(cli("vault").out, "{\"coins\":0,\"items\":[]}\n");
    // The coins come through the admin function because the server refuses a credit from the
    // client, as shown further down.
    server.withStorage([](Storage& storage) {
        std::ostringstream ignored;
        creditVault(storage, "zor-local", "bob", "12", "test", 1, ignored);
    });

    const Run bought = cli("vault buy potion potion");
    ASSERT_EQ(bought.status, 0) << bought.out;
    // Two potions at 5 leave 2 of the 12 coins.
    EXPECT_NE(bought.out.find("\"coins\":2,"), std::string::npos) << bought.out;
    EXPECT_NE(bought.out.find("\"itemKey\":\"potion\""), std::string::npos);

    const Run overdrawn = cli("vault debit 3 fee");
    EXPECT_EQ(overdrawn.status, 1);
    // rfind() with position 0 matches at the very start or not at all, which pins the code and
    // name but leaves the message after the colon free.
    EXPECT_EQ(overdrawn.out.rfind("error 55 NotEnoughCoins: ", 0), 0u) << overdrawn.out;

    const Run refused = cli("vault credit 3 free");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.rfind("error 3 AccessDenied: ", 0), 0u) << refused.out;

    const Run history = cli("vault history --limit 1");
    ASSERT_EQ(history.status, 0) << history.out;
    // The first line break is also the last character, so there is exactly one line. That it is
    // the buy shows that the refused debit and credit left no entry.
    EXPECT_EQ(history.out.find('\n'), history.out.size() - 1) << "one entry: " << history.out;
    EXPECT_NE(history.out.find("\"type\":\"buy\""), std::string::npos);

    EXPECT_EQ(cli("vault consume").status, 2) << "consume needs an id";
}

}  // namespace
}  // namespace devserver::testing
