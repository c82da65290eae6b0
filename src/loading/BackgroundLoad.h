#pragma once

#include "LoadTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kvaros::document {

// A load running on threads of its own from the moment it is made, so that the caller can
// wait out other things meanwhile and watch its progress.
class BackgroundLoad {
public:
    BackgroundLoad(std::string path, LoadOptions options);
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;
    // Gives the load up if it still runs, and waits for its threads.
    ~BackgroundLoad();

    // True once the load has ended, waiting at most `timeout` for it.
    bool waitFor(std::chrono::milliseconds timeout);
    // Waits for the end and hands over the result; once.
    LoadResult take();
    const LoadProgress& progress() const { return progress_; }

private:
    void run();

    std::string path_;
    LoadOptions options_;
    LoadProgress progress_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    LoadResult result_;
    std::thread thread_;
};

} // namespace kvaros::document
