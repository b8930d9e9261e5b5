/*
 * Wraps a title and a body in a complete HTML page with a small inline style. Both texts go in
 * exactly as given, so callers must escape any user text before they pass it.
 */
#include "server/social/Html.h"

namespace devserver {

std::string htmlPage(std::string_view escapedTitle, std::string_view bodyMarkup) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    page += escapedTitle;
    page +=
        "</title><style>body{font-family:sans-serif;max-width:32em;margin:2em auto;padding:0 1em}"
        "li{list-style:none;margin:.4em 0}img{vertical-align:middle;margin-right:.5em}"
        "button{margin-top:1em;padding:.5em 1.5em}</style></head><body>\n";
    page += bodyMarkup;
    page += "\n</body></html>\n";
    return page;
}

}  // namespace devserver
