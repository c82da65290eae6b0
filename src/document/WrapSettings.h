#pragma once

#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// The most display lines a wrap may give: the window counts lines in 32 bits.
inline constexpr std::int64_t kMaxDisplayLines = 2147483647;

// How a text is cut for the workers. The defaults suit the viewer; tests and the fuzzer use
// tiny pieces so that a few bytes already take the parallel path.
struct WrapChunking {
    // Below this a text is wrapped on the calling thread: starting workers would cost more.
    std::size_t parallelMinBytes = std::size_t{1} << 20;
    std::size_t minChunkBytes = std::size_t{256} << 10;
    std::size_t chunksPerThread = 8;
};

} // namespace kvaros::document
