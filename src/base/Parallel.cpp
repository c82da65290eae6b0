#include "Parallel.h"

#include <condition_variable>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <pthread.h>
#endif

namespace kvaros::document::detail {
namespace {

// A call that asks for more is served by this many and the caller.
constexpr unsigned kMostWorkers = 256;

// Set once the pool has been destroyed at exit: later calls run on their caller alone.
std::atomic<bool> poolGone{false};

void work(ParallelJob& job) noexcept {
    for (;;) {
        if (job.failed.load(std::memory_order_relaxed)) {
            return;
        }
        const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.tasks) {
            return;
        }
        try {
            job.run(job.task, i);
        } catch (...) {
            const std::lock_guard lock(job.errorMutex);
            if (!job.error) {
                job.error = std::current_exception();
            }
            job.failed.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

// Workers that sleep until a job is queued. Jobs form a stack, newest first, so that the
// tasks of a nested call, which the task around it waits for, get help before older ones.
class Pool {
public:
    Pool() {
#if defined(__unix__)
        ::pthread_atfork([] { instance_->mutex_.lock(); }, [] { instance_->mutex_.unlock(); },
                         [] {
                             // Only the forking thread lives on in the child: its calls run
                             // there alone, and the lost workers are never joined.
                             instance_->forked_ = true;
                             instance_->mutex_.unlock();
                         });
#endif
        instance_ = this;
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    ~Pool() {
        poolGone.store(true);
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (forked_) {
            // Threads of the parent: nothing to join, and destroying them would abort, so
            // they are moved where no destructor runs.
            alignas(std::vector<std::thread>) static unsigned char
                lost[sizeof(std::vector<std::thread>)];
            ::new (static_cast<void*>(lost)) std::vector<std::thread>(std::move(threads_));
            return;
        }
        for (auto& t : threads_) {
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach(); // exit called from a task
            } else {
                t.join();
            }
        }
    }

    void run(ParallelJob& job, unsigned helpers) {
        std::unique_lock lock(mutex_);
        if (stop_ || forked_) {
            lock.unlock();
            work(job);
            return;
        }
        grow(helpers);
        job.seats = std::min(helpers, static_cast<unsigned>(threads_.size()));
        if (job.seats == 0) {
            lock.unlock();
            work(job);
            return;
        }
        job.queued = top_;
        top_ = &job;
        const unsigned seats = job.seats;
        const bool everyone = seats >= threads_.size();
        lock.unlock();
        if (everyone) {
            wake_.notify_all();
        } else {
            for (unsigned s = 0; s < seats; ++s) {
                wake_.notify_one();
            }
        }
        work(job);
        lock.lock();
        if (job.seats > 0) {
            unqueue(job);
        }
        left_.wait(lock, [&job] { return job.inside == 0; });
    }

    unsigned workers() {
        const std::lock_guard lock(mutex_);
        return static_cast<unsigned>(threads_.size());
    }

private:
    // Called with the lock held: at least one worker a core but the caller's, and as many as
    // `helpers` when a call asks for more.
    void grow(unsigned helpers) {
        const unsigned want = std::min(kMostWorkers, std::max(helpers, resolveThreadCount(0) - 1));
        if (threads_.size() >= want || failedToGrow_) {
            return;
        }
        try {
            threads_.reserve(want);
            while (threads_.size() < want) {
                threads_.emplace_back([this] { serve(); });
            }
        } catch (const std::system_error&) {
            failedToGrow_ = true; // the workers there are serve, and the callers themselves
        } catch (const std::bad_alloc&) {
            failedToGrow_ = true;
        }
    }

    void unqueue(ParallelJob& job) {
        ParallelJob** link = &top_;
        while (*link != &job) {
            link = &(*link)->queued;
        }
        *link = job.queued;
        job.queued = nullptr;
        job.seats = 0;
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || top_ != nullptr; });
            if (stop_) {
                return;
            }
            ParallelJob& job = *top_;
            ++job.inside;
            if (--job.seats == 0) {
                unqueue(job);
            }
            lock.unlock();
            work(job);
            lock.lock();
            // The caller may return the moment this is seen, so the job is not touched after.
            if (--job.inside == 0) {
                left_.notify_all();
            }
        }
    }

    static inline Pool* instance_ = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable left_;
    ParallelJob* top_ = nullptr;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    bool forked_ = false;
    bool failedToGrow_ = false;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

void runInPool(ParallelJob& job, unsigned helpers) {
    if (poolGone.load(std::memory_order_relaxed)) {
        work(job);
        return;
    }
    pool().run(job, helpers);
}

unsigned poolWorkerCount() {
    return poolGone.load() ? 0 : pool().workers();
}

} // namespace kvaros::document::detail
