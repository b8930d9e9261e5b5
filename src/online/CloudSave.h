#pragma once

#include <memory>

namespace velloro {
class Client;
}

namespace zor {

// The cloud copy of the profile: the root's profile's name, picture, user name and best score
// written to the player's own object of the backend database.
class CloudSave {
  public:
    // Loads the player's object of `client` and saves the profile's fields into it; the score
    // only when it beats the stored one.
    void save(velloro::Client& client);

  private:
    // Lets answers that arrive after the service is gone find that out.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zor
