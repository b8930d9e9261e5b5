/*
 * Checks that clients talk to a devserver over HTTPS when they are given the authority that signed
 * its certificate, and refuse it otherwise. Fresh certificates are made for each test, and the
 * server starts with the signed one. The tests then sign in through a runtime whose settings name
 * a CA file, or run the command-line client as a child process. Only the CA file differs between
 * the accepted and the refused sign-ins.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/BigDB.h"
#include "bridge/Client.h"
#include "bridge/DatabaseObject.h"
#include "bridge/StageView.h"
#include "server/DevServer.h"
#include "server/base/Crypto.h"
#include "tests/support/LiveBackend.h"
#include "utils/velloro/Runtime.h"
#include "utils/velloro/Velloro.h"

namespace velloro {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kPatience(30);

// A throwaway certificate authority and a certificate it signs for 127.0.0.1, made with the
// openssl command in a folder that goes with it.
class ThrowawayCa {
  public:
    // The random token in the folder's name keeps tests that run at the same time out of each
    // other's files.
    ThrowawayCa() : folder_(fs::temp_directory_path() / ("tls-" + devserver::randomToken())) {
        fs::create_directories(folder_);
        const std::string at = folder_.string() + "/";
        // The server's names: the address the tests reach it at.
        std::ofstream(at + "san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        // Four steps joined by &&, so the first that fails skips the rest and leaves ok_ false.
        // They make the CA, a key and signing request for the server, the server's certificate
        // signed by that CA with the names from san.ext, and last an unrelated self-signed
        // certificate. That one, other.pem, signed nothing the server uses. The -nodes option
        // leaves the keys unencrypted, so no step asks for a passphrase.
        ok_ = run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=ThrowawayCA "
                  "-addext basicConstraints=critical,CA:TRUE -keyout " +
                  at + "ca.key -out " + at + "ca.pem") &&
              run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + at +
                  "server.key -out " + at + "server.csr") &&
              run("openssl x509 -req -in " + at + "server.csr -CA " + at + "ca.pem -CAkey " + at +
                  "ca.key -CAcreateserial -days 2 -extfile " + at + "san.ext -out " + at +
                  "server.pem") &&
              run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=OtherCA -keyout " +
                  at + "other.key -out " + at + "other.pem");
    }
    ~ThrowawayCa() { fs::remove_all(folder_); }
    // A copy would remove the same folder a second time, and while the other object still needs
    // it.
    ThrowawayCa(const ThrowawayCa&) = delete;
    ThrowawayCa& operator=(const ThrowawayCa&) = delete;

    // Must be checked before the files are used, since the constructor does not throw when a
    // command fails.
    bool made() const { return ok_; }
    // Only builds the path; the file need not exist.
    fs::path file(const std::string& name) const { return folder_ / name; }

  private:
    // Runs through the shell with all output thrown away, so the exit status is the one sign of
    // failure.
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    fs::path folder_;
    bool ok_ = false;
};

class HttpsAgainstDevServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // Ends the setup before the server is given files that do not exist. TearDown still runs
        // after a failed setup.
        ASSERT_TRUE(ca.made()) << "the openssl command made no certificates";
        devserver::DevServerConfig config = testsupport::liveServerConfig();
        config.tls = devserver::TlsFiles{ca.file("server.pem"), ca.file("server.key")};
        server.start(config);
    }
    void TearDown() override { server.stop(); }

    // Registers a player through a runtime that trusts `caFile`; the client, or the error.
    std::shared_ptr<Client> signIn(Runtime& runtime, const std::string& name, std::string& error) {
        // Stays null on failure, and then error holds the message; on success error is left as it
        // was.
        std::shared_ptr<Client> client;
        bool failed = false;
        // The call goes through the static entry and not through the runtime argument, so that
        // argument must be the runtime now in force; here it only turns the loop.
        Velloro::quickConnect().simpleRegister(
            headlessStage(), "zor-local", name, name + "-password-1", "", Arg{}, Arg{}, ValueMap{},
            Arg{}, TextList{}, [&](std::shared_ptr<Client> c) { client = std::move(c); },
            [&](const VelloroError& e) {
                error = e.message();
                failed = true;
            });
        // A failure ends the wait as well, so a refused certificate is seen at once and not after
        // the full limit.
        EXPECT_TRUE(runtime.runUntil([&] { return client != nullptr || failed; }, kPatience));
        return client;
    }

    ClientSettings settingsWith(const std::string& caFile) {
        ClientSettings settings;
        settings.apiBaseUrl = server.apiBaseUrl();
        settings.caFile = caFile;
        return settings;
    }

    // Declared before the server and so destroyed after it: the certificate files outlast the
    // server that was started with them.
    ThrowawayCa ca;
    devserver::DevServer server;
};

TEST_F(HttpsAgainstDevServer, APlayerSignsInSavesAndReadsOverHttpsWithAPrivateCa) {
    // Guards the test's meaning: over plain HTTP the rest could pass without any certificate being
    // checked.
    ASSERT_TRUE(server.apiBaseUrl().starts_with("https://127.0.0.1:")) << server.apiBaseUrl();
    Runtime runtime(settingsWith(ca.file("ca.pem").string()));
    std::string error;
    const std::shared_ptr<Client> client = signIn(runtime, "tess", error);
    ASSERT_NE(client, nullptr) << error;

    bool saved = false;
    // The save starts inside the load's callback, and saved is set only when both have succeeded.
    // An error on either is recorded, and the wait then runs out.
    client->bigDB().loadMyPlayerObject(
        [&](std::shared_ptr<DatabaseObject> object) {
            object->set("score", 77);
            object->set("username", "tess");
            object->save(
                false, false, [&] { saved = true; },
                [&](const VelloroError& e) { ADD_FAILURE() << e.message(); });
        },
        [&](const VelloroError& e) { ADD_FAILURE() << e.message(); });
    ASSERT_TRUE(runtime.runUntil([&] { return saved; }, kPatience));

    std::vector<std::string> keys;
    // A flag of its own, so that an empty range ends the wait and shows up as a wrong key list
    // instead of a timeout.
    bool read = false;
    client->bigDB().loadRange(
        "PlayerObjects", "ByScore", {}, Value(), Value(), 10,
        [&](std::vector<std::shared_ptr<DatabaseObject>> objects) {
            for (const auto& object : objects) {
                keys.push_back(object->key());
            }
            read = true;
        },
        [&](const VelloroError& e) { ADD_FAILURE() << e.message(); });
    ASSERT_TRUE(runtime.runUntil([&] { return read; }, kPatience));
    // One player has saved one object, so the range holds a single key, the player's own user id.
    EXPECT_EQ(keys, std::vector<std::string>{client->connectUserId()});
}

// velloro-cli takes the private CA by --ca-file; without it the certificate is not trusted.
TEST_F(HttpsAgainstDevServer, TheCommandLineClientTrustsAPrivateCaItIsGiven) {
    const std::string cli =
        std::string(BINARY_DIR) + "/tools/velloro-cli --api " + server.apiBaseUrl() + " ";
    // Returns the exit code and everything printed. Standard error is merged into the output, so
    // an exact comparison also rules out stray messages.
    const auto run = [](const std::string& command) {
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        std::string out;
        char chunk[4096];
        // Reads until fread gives 0 at the end of the output; only then is the child waited for,
        // so it cannot block on a full pipe.
        while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) {
            out.append(chunk, n);
        }
        const int status = pclose(pipe);
        // A child that did not exit normally, for instance one ended by a signal, gives -1, which
        // matches neither expected code.
        return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    };
    const std::string trusting = cli + "--ca-file " + ca.file("ca.pem").string() + " ";
    const auto registered = run(trusting + "--register vic vic-password-1 v@example.org whoami");
    EXPECT_EQ(registered, (std::pair{0, std::string("{\"userId\":\"simplevic\"}\n")}));
    const auto saved =
        run(trusting + "--user vic --password vic-password-1 save-my-object score=5");
    EXPECT_EQ(saved.first, 0) << saved.second;
    // Each command is a process of its own, so the object found here must have come from the
    // server.
    const auto ranged =
        run(trusting + "--user vic --password vic-password-1 range PlayerObjects ByScore");
    EXPECT_EQ(ranged.first, 0) << ranged.second;
    EXPECT_NE(ranged.second.find("\"simplevic\""), std::string::npos) << ranged.second;
    // The same name and password as above, only without the CA file, so trust is the one thing
    // that can fail.
    const auto refused = run(cli + "--user vic --password vic-password-1 whoami");
    EXPECT_EQ(refused.first, 1);
    EXPECT_NE(refused.second.find("certificate verify failed"), std::string::npos)
        << refused.second;
}

// A certificate that no trusted authority signed stops the call before anything is sent, and
// the error says why; so does a CA file that holds no certificate.
TEST_F(HttpsAgainstDevServer, AnUntrustedCertificateFailsWithAClearError) {
    // Two ways to lack the right authority: no CA file named, and one whose certificate did not
    // sign the server's.
    for (const std::string& caFile : {std::string(), ca.file("other.pem").string()}) {
        Runtime runtime(settingsWith(caFile));
        std::string error;
        EXPECT_EQ(signIn(runtime, "uma", error), nullptr) << caFile;
        EXPECT_NE(error.find("certificate verify failed"), std::string::npos)
            << caFile << ": " << error;
    }
    // This path was never created. The constructor itself throws, so the mistake surfaces before
    // any call is made.
    EXPECT_THROW(Runtime(settingsWith(ca.file("server.key").string() + ".missing")),
                 std::invalid_argument);
}

}  // namespace
}  // namespace velloro
