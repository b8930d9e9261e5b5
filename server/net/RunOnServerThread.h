#pragma once

#include <functional>
#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace devserver {

// Runs `work` on the thread that runs `io` and waits until it is done, so that a caller on
// another thread may touch what only that thread touches. A server driven by its caller's loop
// has no thread of its own: there the work runs at once, here.
inline void runOnServerThread(boost::asio::io_context& io, const std::thread& serverThread,
                              const std::function<void()>& work) {
    if (!serverThread.joinable()) {
        work();
        return;
    }
    std::packaged_task<void()> task(work);
    auto done = task.get_future();
    boost::asio::post(io, [&task] { task(); });
    done.get();
}

}  // namespace devserver
