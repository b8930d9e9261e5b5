/*
 * Jobs wait in one queue guarded by mutex_: run() appends a job and wakes a thread, and serve()
 * takes the oldest one, does its work unlocked and posts its continuation to io_. Continuations
 * therefore run on a thread that runs the io_context, not on the pool's own.
 */
#include "server/rpc/WorkerPool.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "platform/runtime/Log.h"

namespace devserver {

WorkerPool::WorkerPool(boost::asio::io_context& io, std::size_t threads) : io_(io) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        // threads_ is the last member declared, so the mutex, queue and flags exist before a
        // thread enters serve().
        threads_.emplace_back([this] { serve(); });
    }
}

WorkerPool::~WorkerPool() {
    alive_->store(false);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

std::size_t WorkerPool::defaultThreads() {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 2.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
}

void WorkerPool::run(std::function<void()> work, std::function<void()> then) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(work), std::move(then)});
    }
    ready_.notify_one();
}

void WorkerPool::serve() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job.work();
        } catch (const std::exception& failure) {
            platform::runtime::Log::error(
                platform::runtime::logLine("WorkerPool - work failed: ", failure.what()));
        }
        // The continuation is posted even after work threw a std::exception. It holds its own
        // reference to the flag, which thus outlives the pool.
        boost::asio::post(io_, [alive = alive_, then = std::move(job.then)] {
            if (alive->load()) {
                then();
            }
        });
    }
}

}  // namespace devserver
