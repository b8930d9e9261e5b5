#include "server/faults/TestHooks.h"

#include <charconv>
#include <string>

#include "platform/runtime/Log.h"
#include "server/http/UrlCodec.h"

namespace devserver {

namespace http = boost::beast::http;
using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

std::optional<int> number(const FormFields& fields, const std::string& name) {
    const auto found = fields.find(name);
    if (found == fields.end()) {
        return std::nullopt;
    }
    int value = 0;
    const std::string& text = found->second;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ServerResponse TestHooks::handle(const ServerRequest& request) {
    if (request.method() != http::verb::post) {
        auto response = textResponse(http::status::method_not_allowed, "fault hooks are POST");
        response.set(http::field::allow, "POST");
        return response;
    }
    const Target target = splitTarget(asStd(request.target()));
    const std::string_view fault = target.path.substr(kPrefix.size());
    const FormFields query = parseForm(target.query);
    if (fault == "drop-connection") {
        faults_.dropNextConnection();
    } else if (fault == "drop-answer") {
        faults_.dropNextResponse();
    } else if (fault == "fail-call") {
        const auto method = number(query, "method");
        const auto code = number(query, "code");
        if (!method || !code) {
            return textResponse(http::status::bad_request, "fail-call needs method and code");
        }
        const auto message = query.find("message");
        faults_.failNextCall(
            *method, *code,
            message == query.end() ? "A fault that a test asked for" : message->second);
    } else if (fault == "delay-answer") {
        const auto ms = number(query, "ms");
        if (!ms || *ms < 0 || *ms > 10 * 60 * 1000) {
            return textResponse(http::status::bad_request, "delay-answer needs ms, 0 to 600000");
        }
        faults_.delayNextResponse(*ms);
    } else if (fault == "save-conflict") {
        faults_.conflictNextSave();
    } else if (fault == "close-room-connection") {
        faults_.closeNextRoomConnection();
    } else {
        return textResponse(http::status::not_found, "no such fault");
    }
    Log::info(logLine("TestHooks - armed(", fault, ")"));
    return textResponse(http::status::ok, "armed");
}

}  // namespace devserver
