#pragma once

#include <Parallel.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kvaros::search::detail {

using Line = std::optional<std::int64_t>;

inline constexpr std::size_t kNoSegment = std::numeric_limits<std::size_t>::max();

// Runs scan(i) over segments 0..count-1 in order of nearness and returns the result of the
// nearest segment that has one. Segment 0 runs on the calling thread; the rest are handed
// out in order to workers, who stop taking segments past the nearest one found so far. Every
// segment nearer than the result is scanned whole, so the result is the sequential one.
template <class Scan>
Line nearestInSegments(std::size_t count, unsigned threads, const Scan& scan) {
    if (count == 0) {
        return std::nullopt;
    }
    if (Line found = scan(0)) {
        return found;
    }
    if (count == 1) {
        return std::nullopt;
    }
    std::vector<Line> results(count);
    std::atomic<std::size_t> next{1};
    std::atomic<std::size_t> best{kNoSegment};
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count || i > best.load(std::memory_order_acquire)) {
                return;
            }
            results[i] = scan(i);
            if (!results[i]) {
                continue;
            }
            std::size_t seen = best.load(std::memory_order_relaxed);
            while (i < seen && !best.compare_exchange_weak(seen, i, std::memory_order_acq_rel)) {
                ;
            }
        }
    };
    // Each of the pool's workers, this thread one of them, takes segments until none is left.
    const std::size_t workers =
        std::min<std::size_t>(document::resolveThreadCount(threads), count - 1);
    document::parallelFor(static_cast<unsigned>(workers), workers, [&](std::size_t) { work(); });
    const std::size_t b = best.load(std::memory_order_acquire);
    return b == kNoSegment ? std::nullopt : results[b];
}

// Segment i covers distances [edge(i), edge(i + 1)) from the starting end of `total` starts:
// a head first, then equal chunks.
struct Segments {
    std::size_t total;
    std::size_t head;
    std::size_t chunk;

    std::size_t count() const {
        if (total <= head) {
            return total == 0 ? 0 : 1;
        }
        return 1 + (total - head + chunk - 1) / chunk;
    }
    std::size_t edge(std::size_t i) const {
        if (i == 0) {
            return 0;
        }
        const std::size_t d = head + (i - 1) * chunk;
        return std::min(d, total);
    }
};

} // namespace kvaros::search::detail
