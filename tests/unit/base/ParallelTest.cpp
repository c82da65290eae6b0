#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kvaros::document {
namespace {

using namespace std::chrono_literals;

// Aborts the test binary when the scope is not left in time: a deadlock fails at once with
// its name instead of waiting for the case's timeout.
class Watchdog {
public:
    explicit Watchdog(const char* what) : what_(what), thread_([this] { watch(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, 30s, [this] { return done_; })) {
            std::fprintf(stderr, "hung: %s\n", what_);
            std::abort();
        }
    }
    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// How many times each index ran, checked to be once each.
void expectEachOnce(const std::vector<std::atomic<int>>& runs, const std::string& what) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].load(), 1) << what << ", index " << i;
    }
}

TEST(ParallelForTest, RunsEveryIndexOnceAndItsWritesAreSeenAfter) {
    struct Case {
        unsigned threads;
        std::size_t tasks;
    };
    const Case cases[] = {{1, 0}, {4, 0}, {1, 5},    {2, 1},       {3, 2},   {8, 7},
                          {0, 1}, {0, 3}, {0, 1000}, {16, 100000}, {40, 40}, {64, 65}};
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.threads) + " threads, " + std::to_string(c.tasks) + " tasks";
        std::vector<std::atomic<int>> runs(c.tasks);
        // Plain writes, read after the call: the call must order them before its return.
        std::vector<std::size_t> squares(c.tasks);
        parallelFor(c.threads, c.tasks, [&](std::size_t i) {
            runs[i].fetch_add(1);
            squares[i] = i * i;
        });
        expectEachOnce(runs, what);
        for (std::size_t i = 0; i < c.tasks; ++i) {
            ASSERT_EQ(squares[i], i * i) << what;
        }
    }
}

// No more than `threads` tasks run at once, and with enough slow tasks that many do.
TEST(ParallelForTest, RunsAtMostTheThreadsAskedFor) {
    for (const unsigned threads : {2U, 3U, 5U}) {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        parallelFor(threads, std::size_t{8} * threads, [&](std::size_t) {
            const int now = running.fetch_add(1) + 1;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(2ms);
            running.fetch_sub(1);
        });
        EXPECT_LE(most.load(), static_cast<int>(threads)) << threads << " threads";
        EXPECT_GE(most.load(), 2) << threads << " threads";
    }
}

// Calls from inside tasks, three deep and on more workers at once than the pool holds,
// finish and run each index once: a caller never waits for workers that wait for it.
TEST(ParallelForTest, NestedCallsFinish) {
    const Watchdog watchdog("nested parallelFor");
    constexpr std::size_t kOuter = 64;
    constexpr std::size_t kMiddle = 6;
    constexpr std::size_t kInner = 50;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> runs(kOuter * kMiddle * kInner);
        parallelFor(kOuter, kOuter, [&](std::size_t a) {
            // Every worker takes an outer task before any makes its nested call.
            std::this_thread::sleep_for(10ms);
            parallelFor(0, kMiddle, [&](std::size_t b) {
                parallelFor(4, kInner, [&](std::size_t c) {
                    runs[(a * kMiddle + b) * kInner + c].fetch_add(1);
                });
            });
        });
        expectEachOnce(runs, "nested, round " + std::to_string(round));
    }
}

TEST(ParallelForTest, TheFirstExceptionComesBackAndThePoolGoesOn) {
    const Watchdog watchdog("parallelFor with a throwing task");
    struct Case {
        const char* name;
        unsigned threads;
        std::size_t tasks;
        std::size_t throwsFrom; // indices [throwsFrom, throwsTo) throw
        std::size_t throwsTo;
        bool nested;
    };
    const Case cases[] = {
        {"one thread", 1, 10, 3, 10, false},
        {"the last task", 4, 100, 99, 100, false},
        {"every task", 8, 1000, 0, 1000, false},
        {"most tasks", 0, 5000, 10, 5000, false},
        {"only the first of many slow ones", 4, 400, 0, 1, false},
        {"from a nested call", 0, 64, 0, 256, true},
    };
    for (const Case& c : cases) {
        std::atomic<std::size_t> started{0};
        auto body = [&](std::size_t i) {
            started.fetch_add(1);
            if (i >= c.throwsFrom && i < c.throwsTo) {
                throw std::runtime_error("task " + std::to_string(i));
            }
            std::this_thread::sleep_for(c.throwsTo - c.throwsFrom == 1 ? 200us : 0us);
        };
        try {
            parallelFor(c.threads, c.tasks, [&](std::size_t i) {
                if (c.nested) {
                    parallelFor(c.threads, 4, [&](std::size_t j) { body(i * 4 + j); });
                } else {
                    body(i);
                }
            });
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("task ", 0), 0U) << c.name;
        }
        // After the first throw no new task starts: of many tasks after it, few ran.
        const std::size_t all = c.nested ? c.tasks * 4 : c.tasks;
        if (all - c.throwsFrom > 100) {
            EXPECT_LT(started.load(), all / 2) << c.name;
        }
        // The workers are free again and every index of the next call runs.
        std::vector<std::atomic<int>> runs(2000);
        parallelFor(0, runs.size(), [&](std::size_t i) { runs[i].fetch_add(1); });
        expectEachOnce(runs, std::string("after ") + c.name);
    }
}

// Many calls of a few short tasks, as each drawn frame makes: every index runs, and the
// tasks run on a fixed set of threads, none started for a call. The first task of a call
// waits a moment for a second to start, so that each call is served by two threads.
TEST(ParallelForTest, ManyShortCallsRunOnTheSameThreads) {
    const Watchdog watchdog("many short parallelFor calls");
    static std::atomic<int> threadsSeen{0};
    thread_local bool seen = false;
    constexpr int kCalls = 500;
    std::atomic<long> sum{0};
    for (int call = 0; call < kCalls; ++call) {
        const std::size_t tasks = 2 + static_cast<std::size_t>(call % 4);
        std::atomic<int> started{0};
        parallelFor(call % 2 == 0 ? 4 : 0, tasks, [&](std::size_t i) {
            if (!seen) {
                seen = true;
                threadsSeen.fetch_add(1);
            }
            sum.fetch_add(static_cast<long>(i) + 1);
            if (started.fetch_add(1) == 0) {
                const auto until = std::chrono::steady_clock::now() + 5ms;
                while (started.load() < 2 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                }
            }
        });
    }
    long want = 0;
    for (int call = 0; call < kCalls; ++call) {
        const long tasks = 2 + call % 4;
        want += tasks * (tasks + 1) / 2;
    }
    EXPECT_EQ(sum.load(), want);
    // A pool holds a worker a core (a few more when a call asks for them); threads started
    // per call would number about one a call.
    EXPECT_LT(threadsSeen.load(), kCalls / 2);
    EXPECT_GE(threadsSeen.load(), 2);
}

} // namespace
} // namespace kvaros::document
