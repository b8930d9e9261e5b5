#include "server/console/ConsoleHtml.h"

#include "platform/runtime/UrlCodec.h"
#include "server/social/Html.h"

namespace devserver::console {

namespace {

constexpr std::pair<std::string_view, std::string_view> kPages[] = {
    {"/", "Game"},       {"/users", "Users"},   {"/indexes", "Indexes"},
    {"/rooms", "Rooms"}, {"/errors", "Errors"}, {"/analytics", "Analytics"},
    {"/vault", "Vault"},
};

std::string cells(const std::vector<std::string>& row, bool escape, std::string_view tag) {
    std::string markup = "<tr>";
    for (const std::string& cell : row) {
        markup += "<" + std::string(tag) + ">";
        markup += escape ? escapeHtml(cell) : cell;
        markup += "</" + std::string(tag) + ">";
    }
    return markup + "</tr>\n";
}

std::string anyTable(const std::vector<std::string>& header,
                     const std::vector<std::vector<std::string>>& rows, bool escape) {
    if (rows.empty()) {
        return "<p class=\"empty\">none</p>\n";
    }
    std::string markup = "<table>\n" + cells(header, true, "th");
    for (const auto& row : rows) {
        markup += cells(row, escape, "td");
    }
    return markup + "</table>\n";
}

}  // namespace

std::string page(std::string_view title, std::string_view bodyMarkup, bool signedIn) {
    std::string markup =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<link rel=\"stylesheet\" href=\"/style.css\"><title>";
    markup += escapeHtml(title);
    markup += " - velloro-devserver</title></head><body>\n";
    if (signedIn) {
        markup += "<nav>";
        for (const auto& [path, name] : kPages) {
            markup += "<a href=\"" + std::string(path) + "\">" + std::string(name) + "</a>";
        }
        markup += "</nav>\n";
    }
    markup += "<h1>" + escapeHtml(title) + "</h1>\n";
    markup += bodyMarkup;
    markup += "\n</body></html>\n";
    return markup;
}

std::string table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows) {
    return anyTable(header, rows, true);
}

std::string markupTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
    return anyTable(header, rows, false);
}

std::string postButton(std::string_view action,
                       const std::vector<std::pair<std::string, std::string>>& fields,
                       std::string_view csrfToken, std::string_view label) {
    std::string markup = "<form method=\"post\" action=\"" + escapeHtml(action) + "\">";
    for (const auto& [name, value] : fields) {
        markup += "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" +
                  escapeHtml(value) + "\">";
    }
    markup += "<input type=\"hidden\" name=\"csrf\" value=\"" + escapeHtml(csrfToken) + "\">";
    markup += "<button>" + escapeHtml(label) + "</button></form>";
    return markup;
}

std::string link(std::string_view path,
                 const std::vector<std::pair<std::string, std::string>>& query,
                 std::string_view text) {
    platform::runtime::FormFields fields(query.begin(), query.end());
    const std::string target =
        std::string(path) + (fields.empty() ? "" : "?" + platform::runtime::formEncode(fields));
    return "<a href=\"" + escapeHtml(target) + "\">" + escapeHtml(text) + "</a>";
}

std::string pre(std::string_view text) {
    return "<pre>" + escapeHtml(text) + "</pre>";
}

std::string paragraph(std::string_view text) {
    return "<p>" + escapeHtml(text) + "</p>\n";
}

std::string_view styleSheet() {
    return "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:70em;padding:0 1em 2em;"
           "color:#1d1d28;background:#fafafc}\n"
           "nav{display:flex;gap:1em;padding:.8em 0;border-bottom:1px solid #ccd}\n"
           "nav a{text-decoration:none;color:#3b3bb3;font-weight:600}\n"
           "h1{font-size:1.4em}h2{font-size:1.1em;margin-top:1.6em}\n"
           "table{border-collapse:collapse;margin:.5em 0}\n"
           "th,td{border:1px solid #ccd;padding:.3em .6em;text-align:left;vertical-align:top}\n"
           "th{background:#eef}pre{margin:0;white-space:pre-wrap;font-size:.9em}\n"
           "form{display:inline;margin:0}input,button{font:inherit;margin:.2em}\n"
           ".empty{color:#778}.note{color:#557}\n";
}

}  // namespace devserver::console
