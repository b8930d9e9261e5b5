#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "server/base/BackgroundWork.h"

namespace devserver {

// A few threads that run background work and post each continuation to an io_context. The
// destructor waits for the work that runs and drops the rest; continuations that arrive at the
// io_context afterwards do nothing.
class WorkerPool final : public BackgroundWork {
  public:
    WorkerPool(boost::asio::io_context& io, std::size_t threads);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::function<void()> work, std::function<void()> then) override;

    // A pool of the machine's size for password hashing: one thread per core, two to eight.
    static std::size_t defaultThreads();

  private:
    struct Job {
        std::function<void()> work;
        std::function<void()> then;
    };
    void serve();

    boost::asio::io_context& io_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace devserver
