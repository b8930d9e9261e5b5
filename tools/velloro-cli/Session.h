#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <velloro/velloro.h>

namespace velloro_cli {

// How the command signs in.
struct SignIn {
    enum class Method { None, Simple, Register, Facebook };
    Method method = Method::None;
    std::string user;
    std::string password;
    std::string email;
    std::string facebookToken;
};

// Everything a command works with: the runtime the client runs on, a stage without a
// display for the sign-in, and the signed-in client once there is one.
class Session {
  public:
    // `caFile` names certificate authorities to trust besides the system's (empty: none).
    Session(std::string apiBaseUrl, std::string gameId, std::string caFile = {});
    ~Session();

    // Signs in by the chosen method; on failure prints the error and returns false.
    bool signIn(const SignIn& how);
    // The signed-in client.
    velloro::Client& client() { return *client_; }
    // The runtime the client runs on, for commands that watch more than the client.
    velloro::Runtime& runtime() { return runtime_; }
    // Runs the loop until `done` is set (by a callback of the command).
    void runUntil(const bool& done);
    // Prints a client error as "code type message" on stderr.
    static void printError(const velloro::VelloroError& error);

  private:
    std::string gameId_;
    velloro::Runtime runtime_;
    velloro::StageHandle stage_;
    std::shared_ptr<velloro::Client> client_;
};

}  // namespace velloro_cli
