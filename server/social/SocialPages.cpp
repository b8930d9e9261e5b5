#include "server/social/SocialPages.h"

#include <array>

#include "server/social/Html.h"

namespace devserver {
namespace {

// The OAuth parameters that the login form carries from the page request to its post.
constexpr std::array<std::string_view, 5> kCarriedFields{"client_id", "redirect_uri", "state",
                                                         "code_challenge", "code_challenge_method"};

std::string pictureTag(std::string_view basePath, const SocialUser& user, int size) {
    // The id is encoded twice on purpose: percent-encoding makes it fit a path segment, and the
    // HTML escaping after it makes it fit the quoted attribute.
    return "<img src=\"" + escapeHtml(basePath) + "/" + escapeHtml(percentEncode(user.id)) +
           "/picture\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) +
           "\" alt=\"\">";
}

}  // namespace

std::string socialIndexPage(std::string_view basePath, const std::vector<SocialUser>& users) {
    std::string body = "<h1>Social stand-in</h1><p>Local test users:</p><ul>";
    for (const SocialUser& user : users) {
        body += "<li>" + pictureTag(basePath, user, 32) + escapeHtml(user.name) + " <small>(" +
                escapeHtml(user.id) + ")</small></li>";
    }
    if (users.empty()) {
        body += "<li>none yet: the login page creates them</li>";
    }
    body += "</ul>";
    return htmlPage("Social stand-in", body);
}

std::string socialLoginPage(std::string_view basePath, const std::vector<SocialUser>& users,
                            const FormFields& request, std::string_view formToken) {
    const auto client = request.find("client_id");
    std::string hidden;
    // A parameter missing from the request gets no input, so a login without a state comes back
    // without one, and the redirect then carries none either.
    for (const std::string_view name : kCarriedFields) {
        const auto found = request.find(std::string(name));
        if (found != request.end()) {
            hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
                      escapeHtml(found->second) + "\">";
        }
    }
    hidden += "<input type=\"hidden\" name=\"" + std::string(kFormTokenField) + "\" value=\"" +
              escapeHtml(formToken) + "\">";
    // The shared start of both forms. The form tag is left open, and each use below closes it.
    const std::string formStart =
        "<form method=\"post\" action=\"" + escapeHtml(basePath) + "/oauth/authorize\">" + hidden;

    std::string body = "<h1>Sign in</h1><p>Choose a local test user for <b>" +
                       escapeHtml(client != request.end() ? client->second : "") + "</b>.</p>";
    if (!users.empty()) {
        body += formStart + "<ul>";
        for (const SocialUser& user : users) {
            body += "<li><button type=\"submit\" name=\"user_id\" value=\"" + escapeHtml(user.id) +
                    "\">" + pictureTag(basePath, user, 32) + escapeHtml(user.name) +
                    "</button></li>";
        }
        body += "</ul></form>";
    }
    // The hidden "create" field exists only in this form. The login handler looks at it to tell a
    // new user from a button of the list.
    body += formStart +
            "<input type=\"hidden\" name=\"create\" value=\"1\">"
            "<p><label>New test user: <input name=\"new_name\" maxlength=\"64\"></label> "
            "<button type=\"submit\">Create and sign in</button></p></form>";
    return htmlPage("Sign in", body);
}

std::string socialErrorPage(std::string_view message) {
    return htmlPage("Sign-in problem",
                    "<h1>Sign-in problem</h1><p>" + escapeHtml(message) + "</p>");
}

}  // namespace devserver
