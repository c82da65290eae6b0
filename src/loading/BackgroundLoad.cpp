/*
 * Runs one file load on its own thread and passes the result to the waiting caller under a mutex,
 * with a flag and a condition variable marking the end.
 */
#include "BackgroundLoad.h"

#include "FileLoader.h"

#include <system_error>
#include <utility>

namespace kvaros::document {

BackgroundLoad::BackgroundLoad(std::string path, LoadOptions options)
    : path_(std::move(path)), options_(std::move(options)) {
    // These replace any pointers the caller had set.
    options_.progress = &progress_;
    options_.cancelled = &cancelled_;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the load runs here and now, which only costs the overlap.
        run();
    }
}

BackgroundLoad::~BackgroundLoad() {
    // Set before the join, which would otherwise wait for the whole load.
    cancelled_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundLoad::run() {
    // Loaded outside the lock, so waitFor can time out meanwhile.
    LoadResult result = loadRegularFile(path_, options_);
    const std::lock_guard lock(mutex_);
    result_ = std::move(result);
    done_ = true;
    ended_.notify_all();
}

bool BackgroundLoad::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [this] { return done_; });
}

LoadResult BackgroundLoad::take() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
    return std::move(result_);
}

} // namespace kvaros::document
