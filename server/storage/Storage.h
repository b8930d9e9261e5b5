#pragma once

#include <string>

#include "server/storage/CaptchaStore.h"
#include "server/storage/Database.h"
#include "server/storage/ErrorLogStore.h"
#include "server/storage/GameStore.h"
#include "server/storage/SessionStore.h"
#include "server/storage/SignInFailureStore.h"
#include "server/storage/SocialStore.h"
#include "server/storage/UserStore.h"

namespace devserver {

// The devserver's one database, brought to the newest schema, with a store per concern.
class Storage {
  public:
    // Opens (or creates) the file, or ":memory:"; throws StorageError.
    explicit Storage(const std::string& path, DatabaseTimeouts timeouts = {});

    Database& database() { return db_; }
    GameStore& games() { return games_; }
    UserStore& users() { return users_; }
    SessionStore& sessions() { return sessions_; }
    SignInFailureStore& signInFailures() { return signInFailures_; }
    CaptchaStore& captchas() { return captchas_; }
    ErrorLogStore& errorLog() { return errorLog_; }
    SocialStore& social() { return social_; }

  private:
    Database db_;
    GameStore games_{db_};
    UserStore users_{db_};
    SessionStore sessions_{db_};
    SignInFailureStore signInFailures_{db_};
    CaptchaStore captchas_{db_};
    ErrorLogStore errorLog_{db_};
    SocialStore social_{db_};
};

}  // namespace devserver
