/*
 * Collects the schema scripts that the services declare into one ordered list, in which a step
 * holds one or more scripts and a script may be tied to one SQL engine.
 */
#include "server/bigdb/BigDBSchema.h"
#include "server/insight/InsightSchema.h"
#include "server/rooms/RoomSchema.h"
#include "server/signin/SignInSchema.h"
#include "server/social/SocialSchema.h"
#include "server/storage/ErrorLogSchema.h"
#include "server/storage/Schema.h"
#include "server/vault/VaultSchema.h"

namespace devserver {

// A new service appends its step here; a released step is never edited.
const std::vector<SchemaStep>& schemaSteps() {
    // Built once, on the first call, even when threads race for it; it lives until the program
    // exits, so callers may keep the reference.
    static const std::vector<SchemaStep> all = {
        {kSignInSchema, kErrorLogSchema, kSocialSchema},
        {kBigDBSchema},
        {kInsightSchema},
        {kVaultSchema},
        {kBigDBEncodingSchema},
        {kSignInFailureSchema},
        {kSharedRoomSchema},
        {kSessionExpirySchema},
        {{kBigDBObjectIdSqlite, SqlEngine::SQLite},
         {kBigDBObjectIdPostgres, SqlEngine::PostgreSQL},
         kBigDBIndexEntryObjectIds},
        {kBigDBTablesSchema},
        {kSharedRoomCreatorAddressSchema},
    };
    return all;
}

}  // namespace devserver
