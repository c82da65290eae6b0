#include "LineSearch.h"

#include "LineWalk.h"
#include "SegmentRun.h"
#include "TermScanner.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kvaros::search {
namespace {

using document::TextStore;
using Line = std::optional<std::int64_t>;
using detail::nearestInSegments;
using detail::Segments;

// The starts a match may have in a line range, [lo, hi): from the first line's start to the
// last place where the term still ends inside the last line's text.
struct StartRange {
    std::size_t lo = 0;
    std::size_t hi = 0;
};

StartRange startRange(const TextStore& store, std::int64_t top, std::int64_t bottom,
                      std::size_t termSize) {
    const auto lo = static_cast<std::size_t>(store.lineStart(top));
    const auto end = static_cast<std::size_t>(store.lineContentEnd(bottom));
    if (end < lo + termSize) {
        return {lo, lo};
    }
    return {lo, end - termSize + 1};
}

// Finds the nearest counting match in one stretch of starts. A byte match counts when it lies
// wholly in one display line's text and ends within the first kMaxLineText bytes of it; a
// match that does not count rules out every later (downward) or earlier-placed (upward) start
// in its line past the same limit, so the scan jumps instead of trying them one by one.
class SegmentScanner {
public:
    SegmentScanner(const TextStore& store, const TermScanner& scanner)
        : store_(store), scanner_(scanner), s_(store.text().data()), n_(scanner.termSize()) {}

    Line down(std::size_t from, std::size_t to) const {
        std::size_t pos = from;
        while (pos < to) {
            const std::size_t p = scanner_.findFirst(s_, pos, to);
            if (p == TermScanner::npos) {
                return std::nullopt;
            }
            const std::int64_t line = store_.lineOfOffset(p);
            if (p + n_ <= limit(line)) {
                return line;
            }
            pos = static_cast<std::size_t>(store_.lineStart(line + 1));
        }
        return std::nullopt;
    }

    Line up(std::size_t from, std::size_t to) const {
        std::size_t end = to;
        while (end > from) {
            const std::size_t p = scanner_.findLast(s_, from, end);
            if (p == TermScanner::npos) {
                return std::nullopt;
            }
            const std::int64_t line = store_.lineOfOffset(p);
            const std::size_t lim = limit(line);
            if (p + n_ <= lim) {
                return line;
            }
            const auto start = static_cast<std::size_t>(store_.lineStart(line));
            // The last start in this line that could still count, else the line above.
            end = lim >= start + n_ ? lim - n_ + 1 : start;
        }
        return std::nullopt;
    }

private:
    // Where a counting match in the line must end by.
    std::size_t limit(std::int64_t line) const {
        const auto start = static_cast<std::size_t>(store_.lineStart(line));
        const auto end = static_cast<std::size_t>(store_.lineContentEnd(line));
        return std::min(end, start + TextStore::kMaxLineText);
    }

    const TextStore& store_;
    const TermScanner& scanner_;
    const char* s_;
    std::size_t n_;
};

// The prepared search: the term, its scanner and the clamped line range, or nothing to do.
struct Prepared {
    TermScanner scanner;
    StartRange range;
};

std::optional<Prepared> prepare(const TextStore& store, const CaseFold& fold, std::string_view term,
                                std::int64_t top, std::int64_t bottom) {
    const std::int64_t count = store.lineCount();
    top = std::max<std::int64_t>(top, 0);
    bottom = std::min<std::int64_t>(bottom, count - 1);
    if (term.empty() || term.size() > TextStore::kMaxLineText || top > bottom) {
        return std::nullopt;
    }
    Prepared p{TermScanner(fold, term), startRange(store, top, bottom, term.size())};
    if (!p.scanner.possible() || p.range.lo >= p.range.hi) {
        return std::nullopt;
    }
    return p;
}

Segments segmentsOf(const StartRange& r, const ScanOptions& options) {
    return {r.hi - r.lo, std::max<std::size_t>(options.headBytes, 1),
            std::max<std::size_t>(options.chunkBytes, 1)};
}

} // namespace

std::optional<std::int64_t> findDown(const TextStore& store, const CaseFold& fold,
                                     std::string_view upperTerm, std::int64_t first,
                                     std::int64_t last, const ScanOptions& options) {
    const std::optional<Prepared> p = prepare(store, fold, upperTerm, first, last);
    if (!p) {
        return std::nullopt;
    }
    const SegmentScanner segment(store, p->scanner);
    const Segments seg = segmentsOf(p->range, options);
    const std::size_t lo = p->range.lo;
    return nearestInSegments(seg.count(), options.threads, [&](std::size_t i) {
        return segment.down(lo + seg.edge(i), lo + seg.edge(i + 1));
    });
}

std::optional<std::int64_t> findUp(const TextStore& store, const CaseFold& fold,
                                   std::string_view upperTerm, std::int64_t first,
                                   std::int64_t last, const ScanOptions& options) {
    const std::optional<Prepared> p = prepare(store, fold, upperTerm, last, first);
    if (!p) {
        return std::nullopt;
    }
    const SegmentScanner segment(store, p->scanner);
    const Segments seg = segmentsOf(p->range, options);
    const std::size_t hi = p->range.hi;
    return nearestInSegments(seg.count(), options.threads, [&](std::size_t i) {
        return segment.up(hi - seg.edge(i + 1), hi - seg.edge(i));
    });
}

std::optional<std::int64_t> findDown(const TextStore& store, const CaseFold& fold,
                                     std::string_view upperTerm, std::int64_t first,
                                     std::int64_t last) {
    return findDown(store, fold, upperTerm, first, last, ScanOptions{});
}

std::optional<std::int64_t> findUp(const TextStore& store, const CaseFold& fold,
                                   std::string_view upperTerm, std::int64_t first,
                                   std::int64_t last) {
    return findUp(store, fold, upperTerm, first, last, ScanOptions{});
}

std::optional<std::int64_t> findLineByLine(const TextStore& store, const CaseFold& fold,
                                           std::string_view upperTerm, std::int64_t first,
                                           std::int64_t last) {
    if (upperTerm.empty()) {
        return std::nullopt;
    }
    std::string folded;
    return detail::firstLineMatching(store.lineCount(), first, last, [&](std::int64_t i) {
        const std::string_view text = store.lineText(i);
        folded.resize(text.size());
        std::transform(text.begin(), text.end(), folded.begin(), [&](char c) {
            return static_cast<char>(fold(static_cast<unsigned char>(c)));
        });
        return folded.find(upperTerm) != std::string::npos;
    });
}

} // namespace kvaros::search
