/*
 * Keeps one session record per application id in a key-value store and rebuilds it on load only
 * when its shape is right. A null store_ stands for no storage: load then finds nothing, save
 * reports false and remove does nothing. File permissions are narrowed on opening and again after
 * each write.
 */
#include "platform/social/SessionStore.h"

#include <system_error>

#include "platform/runtime/Log.h"

namespace platform::social {

using platform::runtime::Log;
using platform::runtime::TypedObject;

namespace {
std::string keyOf(const std::string& appId) {
    return "session:" + appId;
}
}  // namespace

SessionStore::SessionStore(const std::filesystem::path& folder)
    : store_(folder.empty() ? nullptr : runtime::KeyValueStore::open(folder, STORE_NAME)) {
    restrictToOwner();
}

void SessionStore::restrictToOwner() const {
    if (!store_) {
        return;
    }
    namespace fs = std::filesystem;
    const fs::path& db = store_->path();
    // The suffixes are appended to the full file name, as SQLite names its write-ahead log and
    // shared-memory files; the log can hold a freshly written token.
    for (const fs::path& file :
         {db, fs::path(db.string() + "-wal"), fs::path(db.string() + "-shm")}) {
        // With an error code, a failed check or permission change is passed over rather than
        // thrown.
        std::error_code ec;
        if (fs::exists(file, ec)) {
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, ec);
        }
    }
}

std::optional<SocialSession> SessionStore::load(const std::string& appId) const {
    if (!store_) {
        return std::nullopt;
    }
    const auto stored = store_->get(keyOf(appId));
    if (!stored || stored->typeAlias != TYPE_ALIAS || !stored->value.is_object()) {
        return std::nullopt;
    }
    const nlohmann::json& value = stored->value;
    // A missing field and one that isn't a string both read as absent.
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const auto found = value.find(name);
        if (found == value.end() || !found->is_string()) {
            return std::nullopt;
        }
        return found->get<std::string>();
    };
    const auto token = text("accessToken");
    const auto id = text("userId");
    // Token and user id are required, while a missing name only becomes empty.
    if (!token || token->empty() || !id) {
        return std::nullopt;
    }
    return SocialSession{*token, {*id, text("name").value_or("")}};
}

bool SessionStore::save(const std::string& appId, const SocialSession& session) {
    if (!store_) {
        return false;
    }
    const nlohmann::json value = {{"accessToken", session.accessToken},
                                  {"userId", session.user.id},
                                  {"name", session.user.name}};
    const bool ok = store_->put(keyOf(appId), TypedObject{TYPE_ALIAS, value});
    // Repeated here because a write may create side files that weren't there when the store was
    // opened.
    restrictToOwner();
    if (!ok) {
        Log::warning("SessionStore - save(not stored)");
    }
    return ok;
}

void SessionStore::remove(const std::string& appId) {
    if (store_) {
        store_->remove(keyOf(appId));
    }
}

}  // namespace platform::social
