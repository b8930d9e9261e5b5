/*
 * Keeps one process-wide state, the settings and the implementation object built from them on
 * first use, and routes dotted method paths into that object. A forwarded call walks the path
 * member by member and invokes its last segment; whatever that throws goes to the caller's error
 * callback, or on to the caller. Configuring begins with a reset, and the same reset runs when the
 * configured event loop ends.
 */
#include "utils/velloro/Velloro.h"

#include <vector>

#include "bridge/LoopHandle.h"
#include "bridge/Velloro.h"
#include "platform/runtime/EventLoop.h"

namespace velloro {
namespace {

struct EntryState {
    ClientSettings settings;
    std::unique_ptr<bridge::Velloro> implementation;
    // The loop the settings run on, and the handler that resets this state when it ends.
    platform::runtime::EventLoop* loop = nullptr;
    platform::runtime::EventLoop::HandlerId loopHandler = 0;
};

EntryState& state() {
    static EntryState entry;
    return entry;
}

// "a.b" gives "a" and "b"; a path without a dot gives one segment. The segments are views into
// `path`, which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        segments.push_back(path.substr(start, dot - start));
        if (dot == std::string_view::npos) {
            return segments;
        }
        start = dot + 1;
    }
}

void invokeAlong(std::string_view path, const Args& args) {
    Forwardable* target = &Velloro::implementation();
    const std::vector<std::string_view> segments = splitPath(path);
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        target = target->member(segments[i]);
        if (target == nullptr) {
            throw VelloroError("Velloro has no member " + std::string(segments[i]), 1);
        }
    }
    target->invoke(segments.back(), args);
}

}  // namespace

Velloro::Velloro() {
    throw VelloroError("You cannot create an instance of the Velloro class!", 1);
}

void Velloro::configure(ClientSettings settings) {
    // Must come before the loop pointer is overwritten: it takes the old handler off the old loop.
    reset();
    EntryState& entry = state();
    entry.settings = std::move(settings);
    if (entry.settings.eventLoop) {
        entry.loop = &entry.settings.eventLoop->loop();
        entry.loopHandler = entry.loop->addShutdownHandler([] {
            state().loop = nullptr;  // the loop is ending: nothing to unregister from
            reset();
        });
    }
}

void Velloro::reset() {
    EntryState& entry = state();
    if (entry.loop != nullptr) {
        entry.loop->removeShutdownHandler(entry.loopHandler);
        entry.loop = nullptr;
    }
    // Moved out first: what they hold may call back into the entry while it goes.
    std::unique_ptr<bridge::Velloro> implementation = std::move(entry.implementation);
    ClientSettings settings = std::move(entry.settings);
    entry.settings = ClientSettings{};
    // The implementation goes while the local `settings` still holds what it was made on.
    implementation.reset();
}

SimpleGameFS Velloro::gameFS(const std::string& gameId) {
    return SimpleGameFS(gameId, state().settings.staticFileHost);
}

bridge::Velloro& Velloro::implementation() {
    if (!state().implementation) {
        state().implementation = std::make_unique<bridge::Velloro>(state().settings);
    }
    return *state().implementation;
}

bool Velloro::hasImplementation() {
    return state().implementation != nullptr;
}

void Velloro::forward(std::string_view path, std::size_t declared, const Args& args) {
    try {
        invokeAlong(path, args);
    } catch (const std::exception& raised) {
        const auto* velloroError = dynamic_cast<const VelloroError*>(&raised);
        const VelloroError error =
            VelloroError::plain(raised.what(), velloroError ? velloroError->code() : 0);
        // The position counts declared parameters, not passed arguments: with 9 declared, only
        // index 8 is looked at. An empty function there counts as no handler.
        const Arg& last = declared > 0 ? argAt(args, declared - 1) : Arg{};
        if (const auto* onError = std::get_if<ErrorCallback>(&last); onError && *onError) {
            (*onError)(error);
            return;
        }
        throw error;
    }
}

}  // namespace velloro
