#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

namespace kvaros::document {

// The number of workers a request of `threads` means: 0 is one per core.
inline unsigned resolveThreadCount(unsigned threads) {
    if (threads != 0) {
        return threads;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

namespace detail {

// One parallelFor call: the tasks, handed out one index at a time, and the pool workers that
// joined it. It lives on the caller's stack; the caller returns only once no worker is in it.
struct ParallelJob {
    void (*run)(const void* task, std::size_t i) = nullptr;
    const void* task = nullptr;
    std::size_t tasks = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    // Guarded by the pool's lock: the workers that may still join, those inside, and the
    // queue's link.
    unsigned seats = 0;
    unsigned inside = 0;
    ParallelJob* queued = nullptr;
};

// Runs job on the calling thread and on up to `helpers` of the pool's workers, which are
// started once, on first use, one per core but one (more when a call asks for more).
void runInPool(ParallelJob& job, unsigned helpers);

// The pool workers started so far: for tests.
unsigned poolWorkerCount();

} // namespace detail

// Runs task(i) for every i in [0, tasks) on up to `threads` workers, the calling thread being
// one of them and the others taken from a pool that lives as long as the program. Tasks are
// handed out one at a time so that uneven chunks still balance. The first exception thrown by
// a task is rethrown here once every worker has left the call; after it, no new task is
// started. A task may call parallelFor itself: the caller always works through its own tasks,
// so it never waits on a worker that waits for it.
template <class Task> void parallelFor(unsigned threads, std::size_t tasks, const Task& task) {
    const std::size_t workers = std::min<std::size_t>(resolveThreadCount(threads), tasks);
    if (workers <= 1) {
        for (std::size_t i = 0; i < tasks; ++i) {
            task(i);
        }
        return;
    }
    detail::ParallelJob job;
    job.run = [](const void* t, std::size_t i) { (*static_cast<const Task*>(t))(i); };
    job.task = &task;
    job.tasks = tasks;
    detail::runInPool(job, static_cast<unsigned>(workers - 1));
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

} // namespace kvaros::document
