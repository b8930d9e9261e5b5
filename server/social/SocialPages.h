#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/http/UrlCodec.h"
#include "server/storage/SocialStore.h"

namespace devserver {

// The HTML of the social stand-in. Every user text is escaped here.

// The list of test users with their pictures.
std::string socialIndexPage(std::string_view basePath, const std::vector<SocialUser>& users);

// The login form: one button per existing user and a field for a new one; the OAuth request's
// parameters ride along as hidden fields.
std::string socialLoginPage(std::string_view basePath, const std::vector<SocialUser>& users,
                            const FormFields& request);

// A page that says why a login cannot go on.
std::string socialErrorPage(std::string_view message);

}  // namespace devserver
