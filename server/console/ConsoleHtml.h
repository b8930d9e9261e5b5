#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devserver::console {

// Pieces of the console's pages. Every text from outside goes through escapeHtml (the callers
// pass raw texts; these functions escape them), so nothing a player stored can become markup.

// The whole page: the navigation (once signed in), a heading and the body markup (built of
// these pieces).
std::string page(std::string_view title, std::string_view bodyMarkup, bool signedIn);
// A table with a header row; each cell is raw text and escaped here.
std::string table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows);
// A table whose cells are markup already (links, forms, preformatted JSON).
std::string markupTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);
// A form that posts to `action` with hidden fields, the CSRF token and a button.
std::string postButton(std::string_view action,
                       const std::vector<std::pair<std::string, std::string>>& fields,
                       std::string_view csrfToken, std::string_view label);
// A link to a console path with query fields (encoded here).
std::string link(std::string_view path,
                 const std::vector<std::pair<std::string, std::string>>& query,
                 std::string_view text);
// Preformatted text.
std::string pre(std::string_view text);
// An escaped paragraph.
std::string paragraph(std::string_view text);

// The stylesheet, served as /style.css (the pages load nothing from elsewhere).
std::string_view styleSheet();

}  // namespace devserver::console
