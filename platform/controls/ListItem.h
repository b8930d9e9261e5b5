#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/display/DisplayObject.h"

namespace platform::controls {

// One value of a list item: nothing, a flag, a number, a text, or a ready-made display object
// (a row the screen has drawn itself).
using ItemValue = std::variant<std::monostate, bool, double, std::string,
                               std::shared_ptr<display::DisplayObject>>;

// The data record behind one entry of a scrolling list: named fields that an item renderer
// turns into a display object.
class ListItem {
  public:
    ListItem() = default;
    // An item with one field; handy for lists that only carry a label or a drawn row.
    ListItem(std::string field, ItemValue value) { set(std::move(field), std::move(value)); }

    ListItem& set(std::string field, ItemValue value) {
        fields_[std::move(field)] = std::move(value);
        return *this;
    }
    bool has(const std::string& field) const { return fields_.contains(field); }
    // The field's value, or nothing when it is not set.
    const ItemValue& get(const std::string& field) const {
        static const ItemValue kNothing;
        const auto found = fields_.find(field);
        return found == fields_.end() ? kNothing : found->second;
    }

    // The field as a text: texts as they are, numbers without a needless fraction, flags as
    // "true"/"false"; empty for anything else.
    std::string text(const std::string& field) const;
    // The field as a number: numbers as they are, texts read as numbers, flags as 0/1; `fallback`
    // for anything else.
    double number(const std::string& field, double fallback = 0) const;
    // The field as a flag: flags as they are, numbers other than 0; false otherwise.
    bool flag(const std::string& field) const;
    // The display object in the field, or null.
    std::shared_ptr<display::DisplayObject> object(const std::string& field) const;

    const std::map<std::string, ItemValue>& fields() const { return fields_; }

  private:
    std::map<std::string, ItemValue> fields_;
};

}  // namespace platform::controls
