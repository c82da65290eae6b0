#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kvaros::search::detail {

// The first of the lines first..last (downward when first <= last, else upward) for which
// match(i) holds. Indexes outside 0..count-1 are empty lines: clamping skips only lines that
// cannot match.
template <class Match>
std::optional<std::int64_t> firstLineMatching(std::int64_t count, std::int64_t first,
                                              std::int64_t last, const Match& match) {
    const bool down = first <= last;
    const std::int64_t from = down ? std::max<std::int64_t>(first, 0) : std::min(first, count - 1);
    const std::int64_t to = down ? std::min(last, count - 1) : std::max<std::int64_t>(last, 0);
    const std::int64_t step = down ? 1 : -1;
    for (std::int64_t i = from; down ? i <= to : i >= to; i += step) {
        if (match(i)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace kvaros::search::detail
