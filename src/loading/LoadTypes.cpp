/*
 * Turns the load's counters into one progress figure, with reading and wrapping weighing half each
 * when both happen.
 */
#include "LoadTypes.h"

#include <algorithm>

namespace kvaros::document {

double LoadProgress::fraction() const {
    const std::uint64_t expected = expectedBytes.load(std::memory_order_relaxed);
    if (expected == 0) {
        return -1;
    }
    const auto read = static_cast<double>(readBytes.load(std::memory_order_relaxed));
    const auto total = static_cast<double>(expected);
    double done = read / total;
    // With 100 bytes expected, 60 read and 20 wrapped give 80 / 200 = 0.4.
    if (wraps.load(std::memory_order_relaxed)) {
        done = (read + static_cast<double>(wrappedBytes.load(std::memory_order_relaxed))) /
               (2 * total);
    }
    // Reading more than the expected size still gives 1.
    return std::clamp(done, 0.0, 1.0);
}

} // namespace kvaros::document
