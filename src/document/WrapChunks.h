#pragma once

#include "LineEnds.h"
#include "LineIndex.h"
#include "Parallel.h"
#include "WrapSettings.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kvaros::document {

// Adds the empty display line that follows a final line end, or the one line of an empty
// text: the last step of a wrap made with wrapSourceLines.
inline void addFinalLine(const char* text, std::size_t size, LineIndex::Builder& out) {
    if (size == 0 || isLineEndByte(text[size - 1])) {
        out.add(size);
    }
}

} // namespace kvaros::document

namespace kvaros::document::detail {

// The first source line start in [from, to), or `to`; from >= 1.
inline std::size_t firstLineStart(const char* text, std::size_t size, std::size_t from,
                                  std::size_t to) {
    const std::size_t c = findLineEnd(text, from - 1, to);
    if (c >= to) {
        return to;
    }
    return std::min(to, c + lineEndLength(text, c, size));
}

// Wraps the source lines that start in [p, to), p being a line start, with
// wrapper.sourceLine(p, e, out).
template <class Wrapper>
void wrapLines(const Wrapper& wrapper, const char* text, std::size_t size, std::size_t p,
               std::size_t to, LineIndex::Builder& out) {
    while (p < to) {
        const std::size_t e = findLineEnd(text, p, size);
        wrapper.sourceLine(p, e, out);
        if (e == size) {
            break;
        }
        p = e + lineEndLength(text, e, size);
    }
}

// Wraps the source lines that start in [from, to); `last` also adds the empty line after a
// final line end (or the only line of an empty text).
template <class Wrapper>
void wrapChunk(const Wrapper& wrapper, const char* text, std::size_t size, std::size_t from,
               std::size_t to, bool last, LineIndex::Builder& out) {
    wrapLines(wrapper, text, size, from == 0 ? 0 : firstLineStart(text, size, from, to), to, out);
    if (last) {
        addFinalLine(text, size, out);
    }
}

// Chunks of source lines wrapped on up to `threads` workers, joined in order.
template <class Wrapper>
LineIndex wrapInChunks(const Wrapper& wrapper, const char* text, std::size_t size, unsigned threads,
                       std::int64_t maxLines, const WrapChunking& chunking) {
    const unsigned workers = size < chunking.parallelMinBytes ? 1 : resolveThreadCount(threads);
    const std::size_t chunks =
        workers == 1
            ? 1
            : std::clamp<std::size_t>(size / std::max<std::size_t>(chunking.minChunkBytes, 1), 1,
                                      std::size_t{workers} *
                                          std::max<std::size_t>(chunking.chunksPerThread, 1));
    const std::size_t chunkBytes = size / chunks;
    std::atomic<std::int64_t> total{0};
    std::vector<LineIndex::Builder> parts(chunks);
    parallelFor(workers, chunks, [&](std::size_t c) {
        const std::size_t from = c * chunkBytes;
        const std::size_t to = c + 1 == chunks ? size : from + chunkBytes;
        // Room for lines of 32 bytes; pages never written are never committed.
        parts[c] = LineIndex::Builder(chunkBytes / 32 + 16, &total, maxLines);
        wrapChunk(wrapper, text, size, from, to, c + 1 == chunks, parts[c]);
    });
    std::int64_t lines = 0;
    for (const auto& part : parts) {
        lines += part.size();
    }
    if (lines > maxLines) {
        throw std::length_error("too many display lines");
    }
    return LineIndex::join(std::move(parts));
}

} // namespace kvaros::document::detail
