#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/KeyValueStore.h"
#include "platform/social/SocialTypes.h"

namespace platform::social {

// The social session kept on the device between runs, one per application id, in its own
// key-value store of the data folder. The store's files are readable by their owner alone,
// since an access token signs the player in.
class SessionStore {
  public:
    static constexpr const char* STORE_NAME = "socialsession";
    static constexpr const char* TYPE_ALIAS = "socialsession";

    // Opens (or creates) the store in `folder`; with no folder, or a store that cannot be
    // opened, nothing is kept.
    explicit SessionStore(const std::filesystem::path& folder);

    std::optional<SocialSession> load(const std::string& appId) const;
    // False when it could not be written; the session then lasts for this run only.
    bool save(const std::string& appId, const SocialSession& session);
    void remove(const std::string& appId);

  private:
    void restrictToOwner() const;

    std::unique_ptr<runtime::KeyValueStore> store_;
};

}  // namespace platform::social
