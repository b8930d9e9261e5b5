/*
 * Reads the loosely typed fields of a list item as the type a caller wants. Each reader gets the
 * value with get(), which yields the empty alternative for an unset field, and then tries the
 * variant's alternatives in turn, converting where it can. A value with no conversion ends in a
 * neutral result or the caller's fallback, so no reader reports an error.
 */
#include "platform/controls/ListItem.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace platform::controls {

std::string ListItem::text(const std::string& field) const {
    const ItemValue& value = get(field);
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        std::ostringstream out;
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 3.0 as 3.
        // From 1e15 up the stream switches to exponent form.
        out.precision(15);
        out << *number;
        return out.str();
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "true" : "false";
    }
    return {};
}

double ListItem::number(const std::string& field, double fallback) const {
    const ItemValue& value = get(field);
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? 1 : 0;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        double parsed = 0;
        const char* begin = text->data();
        const char* end = begin + text->size();
        const auto [ptr, error] = std::from_chars(begin, end, parsed);
        // The whole text must be a finite number: "12px" stops before the end, an empty text or a
        // leading space is an error, and "inf" parses but is not finite. All of these give the
        // fallback.
        if (error == std::errc() && ptr == end && std::isfinite(parsed)) {
            return parsed;
        }
    }
    return fallback;
}

bool ListItem::flag(const std::string& field) const {
    const ItemValue& value = get(field);
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number != 0;
    }
    // Texts are not parsed here, so "true" and "1" both give false, although number() reads "1" as
    // 1.
    return false;
}

std::shared_ptr<display::DisplayObject> ListItem::object(const std::string& field) const {
    const ItemValue& value = get(field);
    if (const auto* object = std::get_if<std::shared_ptr<display::DisplayObject>>(&value)) {
        return *object;
    }
    return nullptr;
}

}  // namespace platform::controls
