/*
 * Turns the runtime's system values into key-value pairs and renders those pairs either as
 * protobuf messages or as one joined text. Both renderings keep the order in which systemInfo
 * appended the pairs.
 */
#include "bridge/utils/Utilities.h"

#include "bridge/Value.h"
#include "bridge/utils/Converter.h"

namespace velloro {
namespace {

// An empty value leaves its key out altogether, so no key with an empty text is added.
void addText(Utilities::Pairs& pairs, const char* key, const std::string& value) {
    if (!value.empty()) {
        pairs.emplace_back(key, value);
    }
}

void addNumber(Utilities::Pairs& pairs, const char* key, double value) {
    // NaN is false in the boolean sense too
    if (value != 0 && value == value) {
        // The number goes out in Converter's text form, so it shares the text type of the other
        // pairs.
        pairs.emplace_back(key, Converter::textForm(Value(value)));
    }
}

}  // namespace

Utilities::Pairs Utilities::systemInfo(const platform::runtime::SystemInfo& info) {
    Pairs pairs;
    addText(pairs, "cpuArchitecture", info.cpuArchitecture);
    // A false flag adds no pair; there is no "false" text.
    if (info.isDebugger) {
        pairs.emplace_back("isDebugger", "true");
    }
    addText(pairs, "language", info.language);
    addText(pairs, "manufacturer", info.manufacturer);
    addText(pairs, "os", info.os);
    addNumber(pairs, "pixelAspectRatio", info.pixelAspectRatio);
    addText(pairs, "playerType", info.playerType);
    addNumber(pairs, "screenDPI", info.screenDPI);
    addNumber(pairs, "screenResolutionX", info.screenResolutionX);
    addNumber(pairs, "screenResolutionY", info.screenResolutionY);
    addText(pairs, "touchscreenType", info.touchscreenType);
    addText(pairs, "version", info.version);
    return pairs;
}

Utilities::Pairs Utilities::currentSystemInfo() {
    return systemInfo(platform::runtime::SystemInfo::current());
}

google::protobuf::RepeatedPtrField<messages::KeyValuePair> Utilities::toKeyValuePairs(
    const Pairs& pairs) {
    google::protobuf::RepeatedPtrField<messages::KeyValuePair> out;
    for (const auto& [key, value] : pairs) {
        // Add returns a pointer to an element that the repeated field owns, so it must not be
        // deleted.
        messages::KeyValuePair* pair = out.Add();
        pair->set_key(key);
        pair->set_value(value);
    }
    return out;
}

std::string Utilities::systemInfoText(const Pairs& pairs) {
    std::string text;
    for (const auto& [key, value] : pairs) {
        // The separator goes before each pair but the first. The text cannot be empty after the
        // first pair, since that adds at least ":"; two pairs give "os:A@|@version:B".
        if (!text.empty()) {
            text += "@|@";
        }
        text += key + ":" + value;
    }
    return text;
}

}  // namespace velloro
