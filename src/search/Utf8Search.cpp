#include "Utf8Search.h"

#include "LineWalk.h"
#include "SegmentRun.h"
#include "TermScanner.h"

#include <Utf8.h>

#include <algorithm>
#include <array>

namespace kvaros::search {
namespace {

using document::decodeUtf8;
using document::isContinuation;
using document::TextStore;
using Line = std::optional<std::int64_t>;

// Letters too common to look for first; only the choice of anchor depends on it.
bool common(char16_t c) {
    static constexpr std::u16string_view kCommon = u" оеаинтсрвлetaoinshr";
    return kCommon.find(c) != std::u16string_view::npos;
}

// A term and how its candidates are found: by the last byte of one of its characters (the
// anchor), against every byte that ends a character folding to it, sixteen bytes at a time;
// each candidate is then checked character by character, back and forth from the anchor.
class Utf8Term {
public:
    Utf8Term(const std::vector<char16_t>& fold, std::u16string_view term)
        : fold_(fold), term_(term), scanner_(CaseFold::identity(), std::string_view()) {
        if (term_.empty()) {
            return;
        }
        // One pass over the plane: for each distinct character of the term, the last bytes of
        // the characters that fold to it.
        std::u16string distinct(term_);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        std::vector<std::array<bool, 256>> ends(distinct.size());
        std::vector<unsigned> counts(distinct.size(), 0);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            const auto it = std::lower_bound(distinct.begin(), distinct.end(), fold_[c]);
            if (it == distinct.end() || *it != fold_[c]) {
                continue;
            }
            const auto d = static_cast<std::size_t>(it - distinct.begin());
            char buffer[3];
            const char* stop = document::encodeUtf8(c, buffer);
            const auto last = static_cast<unsigned char>(stop[-1]);
            counts[d] += ends[d][last] ? 0u : 1u;
            ends[d][last] = true;
        }
        std::size_t best = 0;
        std::size_t bestDistinct = 0;
        unsigned bestScore = ~0u;
        for (std::size_t k = 0; k < term_.size(); ++k) {
            const auto d = static_cast<std::size_t>(
                std::lower_bound(distinct.begin(), distinct.end(), term_[k]) - distinct.begin());
            if (counts[d] == 0) {
                return; // no character folds to it: nothing can match
            }
            const unsigned score = counts[d] * (common(term_[k]) ? 8 : 1);
            if (score < bestScore) {
                bestScore = score;
                best = k;
                bestDistinct = d;
            }
        }
        const std::array<bool, 256>& bestEnds = ends[bestDistinct];
        anchor_ = best;
        CaseFold marks;
        for (unsigned b = 0; b < 256; ++b) {
            marks.upper[b] = bestEnds[b] ? 1 : 0;
        }
        scanner_ = TermScanner(marks, std::string_view("\x01", 1));
        possible_ = scanner_.possible();
    }

    bool possible() const { return possible_; }
    const TermScanner& scanner() const { return scanner_; }

    // Whether the term matches with its anchor's last byte at q; the match is [start, end).
    bool matchAt(const unsigned char* s, std::size_t size, std::size_t q, std::size_t& start,
                 std::size_t& end) const {
        std::size_t a = q;
        while (a > 0 && q - a < 2 && isContinuation(s[a])) {
            --a;
        }
        std::size_t i = a;
        if (fold_[decodeUtf8(s, i, size)] != term_[anchor_] || i != q + 1) {
            return false;
        }
        std::size_t pos = a;
        for (std::size_t j = anchor_; j-- > 0;) {
            if (pos == 0) {
                return false;
            }
            std::size_t b = pos - 1;
            while (b > 0 && pos - b < 3 && isContinuation(s[b])) {
                --b;
            }
            std::size_t k = b;
            if (fold_[decodeUtf8(s, k, size)] != term_[j] || k != pos) {
                return false;
            }
            pos = b;
        }
        start = pos;
        pos = q + 1;
        for (std::size_t j = anchor_ + 1; j < term_.size(); ++j) {
            if (pos >= size || fold_[decodeUtf8(s, pos, size)] != term_[j]) {
                return false;
            }
        }
        end = pos;
        return true;
    }

private:
    const std::vector<char16_t>& fold_;
    std::u16string term_;
    std::size_t anchor_ = 0;
    TermScanner scanner_;
    bool possible_ = false;
};

class Utf8Segment {
public:
    Utf8Segment(const TextStore& store, const Utf8Term& term, std::int64_t top)
        : store_(store), term_(term),
          s_(reinterpret_cast<const unsigned char*>(store.text().data())),
          size_(store.text().size()), top_(top) {}

    Line down(std::size_t from, std::size_t to) const {
        for (std::size_t pos = from; pos < to;) {
            const std::size_t q = term_.scanner().findFirst(text(), pos, to);
            if (q == TermScanner::npos) {
                return std::nullopt;
            }
            if (const Line line = counts(q)) {
                return line;
            }
            pos = q + 1;
        }
        return std::nullopt;
    }

    Line up(std::size_t from, std::size_t to) const {
        for (std::size_t end = to; end > from;) {
            const std::size_t q = term_.scanner().findLast(text(), from, end);
            if (q == TermScanner::npos) {
                return std::nullopt;
            }
            if (const Line line = counts(q)) {
                return line;
            }
            end = q;
        }
        return std::nullopt;
    }

private:
    const char* text() const { return reinterpret_cast<const char*>(s_); }

    // The line of a match at candidate q, when it lies wholly within that line's text.
    Line counts(std::size_t q) const {
        std::size_t start = 0;
        std::size_t end = 0;
        if (!term_.matchAt(s_, size_, q, start, end)) {
            return std::nullopt;
        }
        const std::int64_t line = store_.lineOfOffset(start);
        if (line < top_) {
            return std::nullopt;
        }
        const auto lineStart = static_cast<std::size_t>(store_.lineStart(line));
        auto limit = static_cast<std::size_t>(store_.lineContentEnd(line));
        if (limit - lineStart > TextStore::kMaxLineText) {
            limit = document::advanceChars(text(), lineStart, limit, TextStore::kMaxLineText);
        }
        if (end > limit) {
            return std::nullopt;
        }
        return line;
    }

    const TextStore& store_;
    const Utf8Term& term_;
    const unsigned char* s_;
    std::size_t size_;
    std::int64_t top_;
};

struct Range {
    std::int64_t top = 0;
    std::int64_t bottom = -1;
    std::size_t lo = 0;
    std::size_t hi = 0;
};

std::optional<Range> rangeOf(const TextStore& store, std::u16string_view term, std::int64_t top,
                             std::int64_t bottom) {
    const std::int64_t count = store.lineCount();
    top = std::max<std::int64_t>(top, 0);
    bottom = std::min<std::int64_t>(bottom, count - 1);
    if (term.empty() || term.size() > TextStore::kMaxLineText || top > bottom) {
        return std::nullopt;
    }
    Range r{top, bottom, static_cast<std::size_t>(store.lineStart(top)),
            static_cast<std::size_t>(store.lineContentEnd(bottom))};
    if (r.lo >= r.hi) {
        return std::nullopt;
    }
    return r;
}

detail::Segments segmentsOf(const Range& r, const ScanOptions& options) {
    return {r.hi - r.lo, std::max<std::size_t>(options.headBytes, 1),
            std::max<std::size_t>(options.chunkBytes, 1)};
}

// Lines top..bottom, scanned from top down or from bottom up in segments nearest first.
Line findUtf8(const TextStore& store, const std::vector<char16_t>& fold, std::u16string_view term,
              std::int64_t top, std::int64_t bottom, const ScanOptions& options, bool down) {
    const std::optional<Range> r = rangeOf(store, term, top, bottom);
    if (!r) {
        return std::nullopt;
    }
    const Utf8Term t(fold, term);
    if (!t.possible()) {
        return std::nullopt;
    }
    const Utf8Segment segment(store, t, r->top);
    const detail::Segments seg = segmentsOf(*r, options);
    return detail::nearestInSegments(seg.count(), options.threads, [&](std::size_t i) {
        return down ? segment.down(r->lo + seg.edge(i), r->lo + seg.edge(i + 1))
                    : segment.up(r->hi - seg.edge(i + 1), r->hi - seg.edge(i));
    });
}

} // namespace

std::u16string prepareUtf8Term(std::string_view raw, const std::vector<char16_t>& fold) {
    const std::string_view trimmed = trimBlank(raw);
    const auto* s = reinterpret_cast<const unsigned char*>(trimmed.data());
    std::u16string term;
    for (std::size_t i = 0; i < trimmed.size();) {
        term.push_back(fold[decodeUtf8(s, i, trimmed.size())]);
    }
    return term;
}

std::optional<std::int64_t> findDownUtf8(const TextStore& store, const std::vector<char16_t>& fold,
                                         std::u16string_view term, std::int64_t first,
                                         std::int64_t last, const ScanOptions& options) {
    return findUtf8(store, fold, term, first, last, options, true);
}

std::optional<std::int64_t> findUpUtf8(const TextStore& store, const std::vector<char16_t>& fold,
                                       std::u16string_view term, std::int64_t first,
                                       std::int64_t last, const ScanOptions& options) {
    return findUtf8(store, fold, term, last, first, options, false);
}

std::optional<std::int64_t> findLineByLineUtf8(const TextStore& store,
                                               const std::vector<char16_t>& fold,
                                               std::u16string_view term, std::int64_t first,
                                               std::int64_t last) {
    if (term.empty()) {
        return std::nullopt;
    }
    std::u16string folded;
    return detail::firstLineMatching(store.lineCount(), first, last, [&](std::int64_t i) {
        const std::string_view text = store.lineText(i);
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        folded.clear();
        for (std::size_t k = 0; k < text.size();) {
            folded.push_back(fold[decodeUtf8(s, k, text.size())]);
        }
        return folded.find(term) != std::u16string::npos;
    });
}

} // namespace kvaros::search
