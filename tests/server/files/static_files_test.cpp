/*
 * Runs a real server over a temporary folder and asks it for paths over HTTP, to pin down what the
 * /r/ route hands out. The fixture lays the tree down before the server starts and removes it
 * after the base teardown. Files inside the folder come with 200 and their type; paths that lead
 * out of it, and folders themselves, give 404.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/base/Crypto.h"
#include "tests/server/ServerTestSupport.h"

namespace devserver::testing {
namespace {

namespace fs = std::filesystem;

class StaticFilesTest : public ServerTest {
  protected:
    // The secret lies beside the served folder, and two links inside lead to it, one to the file
    // and one to its directory. A 404 for these therefore means refused, not absent.
    void SetUp() override {
        top = fs::temp_directory_path() / ("devserver-static-" + randomToken());
        root = top / "served";
        fs::create_directories(root / "sub");
        write(root / "hello.txt", "hello");
        write(root / "sub" / "a.png", "\x89PNG fake");
        write(top / "secret.txt", "secret");
        fs::create_symlink(top / "secret.txt", root / "link-out");
        fs::create_directory_symlink(top, root / "dir-out");
        auto config = this->config();
        config.staticDir = root;
        startServer(config);
    }

    void TearDown() override {
        ServerTest::TearDown();
        fs::remove_all(top);
    }

    static void write(const fs::path& file, const std::string& bytes) {
        // The unnamed stream closes at the end of the statement, so the bytes are written out
        // before the server starts.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path top;
    fs::path root;
};

TEST_F(StaticFilesTest, FilesOfTheGameFolderAreServedWithTheirType) {
    const HttpAnswer hello = get(ports.http, "/r/zor-local/hello.txt");
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "hello");
    EXPECT_TRUE(hello.header("Content-Type").starts_with("text/plain"));
    const HttpAnswer picture = get(ports.http, "/r/zor-local/sub/a.png?v=2");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.header("Content-Type"), "image/png");
    EXPECT_EQ(get(ports.http, "/r/zor-local/sub%2Fa.png").status, 200)
        << "an encoded slash is a slash inside the folder";
}

TEST_F(StaticFilesTest, PathsThatLeaveTheFolderAreRefused) {
    // For example, sub/..%2f..%2fsecret.txt decodes to sub/../../secret.txt, which climbs from
    // served/sub to the secret.txt that does exist.
    for (const std::string target : {
             "/r/zor-local/../secret.txt",
             "/r/zor-local/%2e%2e/secret.txt",
             "/r/zor-local/sub/..%2f..%2fsecret.txt",
             "/r/zor-local/sub/%2E%2E/%2E%2E/secret.txt",
             "/r/zor-local/..%5csecret.txt",
             "/r/zor-local//etc/passwd",
             "/r/zor-local/%2fetc%2fpasswd",
             "/r/zor-local/link-out",
             "/r/zor-local/dir-out/secret.txt",
             "/r/zor-local/hello.txt%00.png",
             "/r/zor-local/%zz",
             "/r/zor-local/sub",
             "/r/zor-local/",
             "/r/another-game/hello.txt",
         }) {
        SCOPED_TRACE(target);
        const HttpAnswer answer = get(ports.http, target);
        EXPECT_EQ(answer.status, 404);
        // Some of the paths hold this word too, so an answer that repeated its path would fail
        // here.
        EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    }
}

TEST_F(StaticFilesTest, OnlyGetIsServed) {
    EXPECT_EQ(post(ports.http, "/r/zor-local/hello.txt", "x").status, 405);
}

TEST(StaticFilesOffTest, WithoutAFolderNothingIsServed) {
    DevServer server;
    DevServerConfig config;
    // Port 0 lets the system pick a free port; start returns the ones in use.
    config.httpPort = 0;
    config.roomPort = 0;
    const auto ports = server.start(config);
    EXPECT_EQ(get(ports.http, "/r/zor-local/hello.txt").status, 404);
}

}  // namespace
}  // namespace devserver::testing
