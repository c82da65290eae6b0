#pragma once

#include "LineEnds.h"
#include "LineIndex.h"
#include "Parallel.h"
#include "WrapSettings.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// LineRefill's work for a UTF-8 text, its tables made now.
std::function<bool(LineIndex&, const std::vector<std::size_t>&)>
utf8Refill(const char* text, std::size_t size, const AdvanceTable& advances,
           std::uint64_t widthUnits, unsigned threads);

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
template <class Wrapper, class Out>
void wrapLines(const Wrapper& wrapper, const char* text, std::size_t size, std::size_t p,
               std::size_t to, Out& out) {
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

// The segments of index that start a source line: where writing its lines again can start.
inline std::vector<std::size_t> refillStarts(const LineIndex& index, const char* text) {
    std::vector<std::size_t> starts;
    for (std::size_t s = 0; s < index.segmentCount(); ++s) {
        const std::uint64_t p = index.segmentFirstStart(s);
        if (p == 0 ? s == 0 : isLineEndByte(text[p - 1])) {
            starts.push_back(s);
        }
    }
    return starts;
}

// Writes the lines of a discarded index again, wrapping from each of `starts` on up to
// `threads` workers of the pool. True when every line came back as it was. Asks for no
// memory.
template <class Wrapper>
bool refillLines(const Wrapper& wrapper, const char* text, std::size_t size, unsigned threads,
                 const std::vector<std::size_t>& starts, LineIndex& index) noexcept {
    if (index.size() == 0) {
        return true;
    }
    if (starts.empty() || starts.front() != 0) {
        return false;
    }
    std::atomic<bool> same{true};
    auto task = [&](std::size_t i) {
        const bool last = i + 1 == starts.size();
        const std::size_t from = index.segmentFirstStart(starts[i]);
        const std::size_t to = last ? size : index.segmentFirstStart(starts[i + 1]);
        const std::int64_t end = last ? index.size() : index.segmentFirstLine(starts[i + 1]);
        LineIndex::Writer out(index, starts[i]);
        wrapLines(wrapper, text, size, from, to, out);
        if (last && (size == 0 || isLineEndByte(text[size - 1]))) {
            out.add(size);
        }
        if (!out.matched() || out.nextLine() != end) {
            same.store(false, std::memory_order_relaxed);
        }
    };
    try {
        parallelFor(threads, starts.size(), task);
    } catch (...) {
        // Nothing here throws; should it ever, the calling thread writes every line.
        for (std::size_t i = 0; i < starts.size(); ++i) {
            task(i);
        }
    }
    return same.load();
}

} // namespace kvaros::document::detail
