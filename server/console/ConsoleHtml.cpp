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

std::string headerCells(const std::vector<std::string>& header) {
    std::string markup = "<thead><tr>";
    for (const std::string& name : header) {
        markup += "<th>" + escapeHtml(name) + "</th>";
    }
    return markup + "</tr></thead>\n";
}

// A row; each cell carries its column's name, which a narrow window shows beside it when the
// rows stack (see the style sheet).
std::string rowCells(const std::vector<std::string>& header, const std::vector<std::string>& row,
                     bool escape) {
    std::string markup = "<tr>";
    for (std::size_t i = 0; i < row.size(); ++i) {
        const std::string label = i < header.size() ? header[i] : std::string();
        markup += label.empty() ? "<td>" : "<td data-label=\"" + escapeHtml(label) + "\">";
        markup += escape ? escapeHtml(row[i]) : row[i];
        markup += "</td>";
    }
    return markup + "</tr>\n";
}

std::string anyTable(const std::vector<std::string>& header,
                     const std::vector<std::vector<std::string>>& rows, bool escape) {
    if (rows.empty()) {
        return "<p class=\"empty\">none</p>\n";
    }
    std::string markup = "<table>\n" + headerCells(header) + "<tbody>\n";
    for (const auto& row : rows) {
        markup += rowCells(header, row, escape);
    }
    return markup + "</tbody></table>\n";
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
    // Long ids, versions and JSON break anywhere rather than widen the page; in a window
    // narrower than a table wants, each row stacks into a card whose cells name their column.
    return "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:70em;padding:0 1em 2em;"
           "color:#1d1d28;background:#fafafc}\n"
           "nav{display:flex;flex-wrap:wrap;gap:.4em 1em;padding:.8em 0;"
           "border-bottom:1px solid #ccd}\n"
           "nav a{text-decoration:none;color:#3b3bb3;font-weight:600}\n"
           "h1{font-size:1.4em;overflow-wrap:anywhere}h2{font-size:1.1em;margin-top:1.6em;"
           "overflow-wrap:anywhere}\n"
           "table{border-collapse:collapse;margin:.5em 0;max-width:100%}\n"
           "th,td{border:1px solid #ccd;padding:.3em .6em;text-align:left;vertical-align:top;"
           "overflow-wrap:anywhere}\n"
           "th{background:#eef}pre{margin:0;white-space:pre-wrap;overflow-wrap:anywhere;"
           "font-size:.9em}\n"
           "form{display:inline;margin:0}input,button{font:inherit;margin:.2em;max-width:100%;"
           "box-sizing:border-box}\n"
           "p{overflow-wrap:anywhere}.empty{color:#778}.note{color:#557}\n"
           "@media (max-width:48em){table,tbody,tr,td{display:block;width:100%;"
           "box-sizing:border-box}thead{display:none}"
           "tr{border:1px solid #ccd;margin:.6em 0;background:#fff}"
           "td{border:0;border-top:1px solid #eef}tr td:first-child{border-top:0}"
           "td[data-label]::before{content:attr(data-label);display:block;font-size:.8em;"
           "color:#557;font-weight:600}}\n";
}

}  // namespace devserver::console
