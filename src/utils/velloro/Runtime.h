#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "bridge/ClientSettings.h"

namespace velloro {

// The one object a program makes first: it owns an event loop and the HTTP transport that every
// call of the client posts through, and configures the static entry (velloro::Velloro) with
// them for as long as it lives. Every callback of the client runs on the thread that calls
// runUntil() or poll(), inside them; a callback that throws is reported the way the client
// reports a failing callback (to the backend's error log, under where it ran) and the loop goes
// on. There is one runtime at a time: it owns the static entry.
//
// A game that already runs an event loop of its own may configure the entry itself instead.
class Runtime {
  public:
    // A runtime on the backend API at this address (https://, or http:// on loopback), with
    // the other settings at their defaults.
    explicit Runtime(std::string apiBaseUrl);
    // A runtime on these settings; its own transport and event loop take the place of any that
    // the settings name.
    explicit Runtime(ClientSettings settings);
    // Ends every room link and every call in flight (their callbacks do not run) and leaves the
    // static entry unconfigured.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs callbacks until `done()` is true (returns true) or `limit` has passed (returns
    // false); `done()` is asked before anything runs and after each round of callbacks. In
    // between it waits on the sockets and timers; it never spins.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Runs the callbacks that are ready, without waiting: for a game's own frame loop.
    void poll();
    // Has `work` run on the runtime's thread, inside runUntil() or poll(), in the order of
    // posting; a runUntil() that waits wakes for it. Safe from any thread while the runtime
    // lives: a thread of the program's own (one that reads input, say) hands its results over
    // so. Work that throws is logged and the loop goes on; work still waiting when the runtime
    // ends does not run.
    void post(std::function<void()> work);

    // The settings the static entry was configured with.
    const ClientSettings& settings() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velloro
