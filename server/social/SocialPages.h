#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/http/UrlCodec.h"
#include "server/storage/SocialStore.h"

namespace devserver {

// The HTML of the social stand-in. Every user text is escaped here.

// The hidden field of every form that carries the token proving the form came from this server.
inline constexpr std::string_view kFormTokenField = "form_token";

// The list of test users with their pictures.
std::string socialIndexPage(std::string_view basePath, const std::vector<SocialUser>& users);

// The login page: a form with one button per existing user, and a form of its own for a new
// user (so that Enter in its name field creates that user, never signs in as a listed one). The
// OAuth request's parameters and the form token ride along in both as hidden fields.
std::string socialLoginPage(std::string_view basePath, const std::vector<SocialUser>& users,
                            const FormFields& request, std::string_view formToken);

// A page that says why a login cannot go on.
std::string socialErrorPage(std::string_view message);

}  // namespace devserver
