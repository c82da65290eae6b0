#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kvaros::document {

// The number of workers a request of `threads` means: 0 is one per core.
inline unsigned resolveThreadCount(unsigned threads) {
    if (threads != 0) {
        return threads;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// Runs task(i) for every i in [0, tasks) on up to `threads` workers, the calling thread being
// one of them. Tasks are handed out one at a time so that uneven chunks still balance. The
// first exception thrown by a task is rethrown here once every worker has stopped; after it,
// no new task is started.
template <class Task> void parallelFor(unsigned threads, std::size_t tasks, const Task& task) {
    const std::size_t workers = std::min<std::size_t>(resolveThreadCount(threads), tasks);
    if (workers <= 1) {
        for (std::size_t i = 0; i < tasks; ++i) {
            task(i);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto work = [&] {
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) {
                return;
            }
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= tasks) {
                return;
            }
            try {
                task(i);
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                if (!error) {
                    error = std::current_exception();
                }
                failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    try {
        for (std::size_t i = 1; i < workers; ++i) {
            pool.emplace_back(work);
        }
    } catch (...) {
        // Could not start more threads: the ones we have (and this one) do the rest.
    }
    work();
    for (auto& t : pool) {
        t.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace kvaros::document
