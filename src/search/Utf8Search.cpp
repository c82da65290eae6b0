#include "Utf8Search.h"

#include "BeyondPlane.h"
#include "LineWalk.h"
#include "SegmentRun.h"
#include "TermScanner.h"

#include "Canonical.h"

#include <Utf8.h>

#include <algorithm>
#include <array>
#include <bitset>

namespace kvaros::search {
namespace {

using document::isContinuation;
using document::TextStore;
using Line = std::optional<std::int64_t>;

// A character as the fold maps it; one beyond the plane as the library folds it.
char32_t folded(const std::vector<char16_t>& fold, char32_t c) {
    if (c >= 0x10000) {
        return foldBeyond(c);
    }
    return c < fold.size() ? char32_t{fold[c]} : c;
}

void appendPair(std::u16string& key, char32_t c) {
    key.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
    key.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
}

bool isHigh(char16_t u) {
    return u >= 0xD800 && u < 0xDC00;
}

bool isLow(char16_t u) {
    return u >= 0xDC00 && u < 0xE000;
}

// What a text is compared as: composed, then folded character by character, in UTF-16.
void keyOf(std::string_view utf8, const std::vector<char16_t>& fold, std::u16string& key) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    key.clear();
    const std::bitset<0x10000>& afresh = afreshTable();
    bool plain = true;
    bool beyond = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = decodeWhole(s, i, utf8.size());
        if (c >= 0x10000) {
            appendPair(key, c);
            plain = plain && startsAfreshBeyond(c);
            beyond = true;
            continue;
        }
        key.push_back(static_cast<char16_t>(c));
        plain = plain && afresh[c];
    }
    if (!plain) {
        key = composed(key);
    }
    if (!beyond) {
        for (char16_t& c : key) {
            c = c < fold.size() ? fold[c] : c;
        }
        return;
    }
    // Composing keeps a pair a pair: its fold is written back in place.
    for (std::size_t k = 0; k < key.size(); ++k) {
        if (isHigh(key[k]) && k + 1 < key.size() && isLow(key[k + 1])) {
            const char32_t c =
                0x10000 + ((char32_t{key[k]} - 0xD800) << 10) + (key[k + 1] - 0xDC00);
            const char32_t f = foldBeyond(c);
            key[k] = static_cast<char16_t>(0xD7C0 + (f >> 10));
            key[k + 1] = static_cast<char16_t>(0xDC00 | (f & 0x3FF));
            ++k;
            continue;
        }
        key[k] = key[k] < fold.size() ? fold[key[k]] : key[k];
    }
}

// The characters of a key.
std::u32string codePointsOf(std::u16string_view key) {
    std::u32string out;
    out.reserve(key.size());
    for (std::size_t k = 0; k < key.size(); ++k) {
        if (isHigh(key[k]) && k + 1 < key.size() && isLow(key[k + 1])) {
            out.push_back(0x10000 + ((char32_t{key[k]} - 0xD800) << 10) + (key[k + 1] - 0xDC00));
            ++k;
        } else {
            out.push_back(key[k]);
        }
    }
    return out;
}

// The bytes that start only characters that start afresh: ASCII, and the lead bytes of
// whole rows of the plane that do.
const std::array<bool, 256>& afreshLeads() {
    static const std::array<bool, 256> leads = [] {
        std::array<bool, 256> all{};
        const std::bitset<0x10000>& afresh = afreshTable();
        for (unsigned b = 0; b < 0x80; ++b) {
            all[b] = true;
        }
        // Two bytes: 0xC2..0xDF, 64 characters each; three: 0xE0..0xEF, 4096 each.
        for (unsigned b = 0xC2; b < 0xF0; ++b) {
            const char32_t from = b < 0xE0 ? (b - 0xC0) << 6 : (b - 0xE0) << 12;
            const char32_t to = b < 0xE0 ? from + 64 : from + 4096;
            bool whole = true;
            for (char32_t c = std::max<char32_t>(from, 0x80); c < to && whole; ++c) {
                whole = (c >= 0xD800 && c <= 0xDFFF) || afresh[c];
            }
            all[b] = whole;
        }
        return all;
    }();
    return leads;
}

// Letters too common to look for first; only the choice of anchor depends on it.
bool common(char16_t c) {
    static constexpr std::u16string_view kCommon = u" оеаинтсрвлetaoinshr";
    return kCommon.find(c) != std::u16string_view::npos;
}

// What one place says about a match: there is one, there is none, or the characters there
// may compose with their neighbours, so that only the whole line can tell.
enum class Verdict { No, Yes, Unsure };

// A term and how its candidates are found: by the last byte of one of its characters (the
// anchor), sixteen bytes at a time, against every byte that ends a character whose canonical
// decomposition holds the letter the anchor is written with. An anchor beyond the plane is
// looked for by as many of its last bytes as tell its characters' bytes apart by place. A
// candidate is checked character by character, back and forth from the anchor; where the
// characters there keep their form under composing the check decides, elsewhere the line is
// composed and searched.
class Utf8Term {
public:
    Utf8Term(const std::vector<char16_t>& fold, std::u16string_view term)
        : fold_(fold), term_(term), codes_(codePointsOf(term)), afresh_(afreshTable()),
          leads_(afreshLeads()), scanner_(CaseFold::identity(), std::string_view()) {
        if (codes_.empty()) {
            return;
        }
        std::u32string distinct(codes_);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        auto indexOf = [&](char32_t c) -> std::optional<std::size_t> {
            const auto it = std::lower_bound(distinct.begin(), distinct.end(), c);
            if (it == distinct.end() || *it != c) {
                return std::nullopt;
            }
            return static_cast<std::size_t>(it - distinct.begin());
        };
        // The letters each distinct character is written with: the first part of the
        // decomposition of every character folding to it.
        using Hit = std::pair<char32_t, std::size_t>;
        std::vector<Hit> bases;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue;
            }
            if (const auto d = indexOf(fold_[c])) {
                bases.emplace_back(decomposed(static_cast<char16_t>(c))[0], *d);
            }
        }
        // Only characters beyond the plane fold to one there.
        for (std::size_t d = 0; d < distinct.size(); ++d) {
            if (distinct[d] >= 0x10000) {
                for (const char32_t c : foldingTo(distinct[d])) {
                    bases.emplace_back(firstPartOf(c), d);
                }
            }
        }
        std::sort(bases.begin(), bases.end());
        bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
        // Each character a letter is part of, for the letters' characters: the letter itself,
        // and those that decompose into it.
        std::vector<Hit> hits(bases);
        const char32_t lowest = bases.empty() ? 1 : bases.front().first;
        const char32_t highest = bases.empty() ? 0 : bases.back().first;
        auto addHolders = [&](char32_t c, const auto& parts) {
            for (const char32_t part : parts) {
                if (part < lowest || part > highest) {
                    continue;
                }
                auto it = std::lower_bound(bases.begin(), bases.end(), Hit(part, 0));
                for (; it != bases.end() && it->first == part; ++it) {
                    hits.emplace_back(c, it->second);
                }
            }
        };
        for (const Decomposition& entry : planeDecompositions()) {
            addHolders(entry.c, entry.parts);
        }
        for (const WideDecomposition& entry : beyondDecompositions()) {
            addHolders(entry.c, entry.parts);
        }
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        std::vector<std::array<bool, 256>> ends(distinct.size());
        std::vector<unsigned> counts(distinct.size(), 0);
        for (const auto& [c, d] : hits) {
            char buffer[4];
            const char* stop = document::encodeUtf8(c, buffer);
            const auto last = static_cast<unsigned char>(stop[-1]);
            counts[d] += ends[d][last] ? 0u : 1u;
            ends[d][last] = true;
        }
        std::size_t best = 0;
        std::size_t bestDistinct = 0;
        unsigned bestScore = ~0u;
        for (std::size_t k = 0; k < codes_.size(); ++k) {
            const std::size_t d = *indexOf(codes_[k]);
            if (counts[d] == 0) {
                return; // no character is written with it: nothing can match
            }
            const unsigned score =
                counts[d] *
                (codes_[k] < 0x10000 && common(static_cast<char16_t>(codes_[k])) ? 8 : 1);
            if (score < bestScore) {
                bestScore = score;
                best = k;
                bestDistinct = d;
            }
        }
        anchor_ = best;
        std::vector<char32_t> anchorHits;
        for (const auto& [c, d] : hits) {
            if (d != bestDistinct) {
                continue;
            }
            anchorHits.push_back(c);
            if (c < 0x10000) {
                members_[c] = true;
            } else {
                membersBeyond_.push_back(c);
            }
        }
        std::sort(membersBeyond_.begin(), membersBeyond_.end());
        CaseFold marks;
        std::string pattern("\x01", 1);
        if (const std::size_t from = firstDistinctPlace(anchorHits); from < 3) {
            for (const char32_t c : anchorHits) {
                char buffer[4];
                document::encodeUtf8(c, buffer);
                for (std::size_t k = from; k < 4; ++k) {
                    marks.upper[static_cast<unsigned char>(buffer[k])] =
                        static_cast<unsigned char>(k - from + 1);
                }
            }
            pattern.clear();
            for (std::size_t k = from; k < 4; ++k) {
                pattern.push_back(static_cast<char>(k - from + 1));
            }
            offset_ = 3 - from;
        } else {
            for (unsigned b = 0; b < 256; ++b) {
                marks.upper[b] = ends[bestDistinct][b] ? 1 : 0;
            }
        }
        scanner_ = TermScanner(marks, pattern);
        possible_ = scanner_.possible();
    }

    bool possible() const { return possible_; }
    std::u16string_view term() const { return term_; }
    const std::vector<char16_t>& fold() const { return fold_; }

    // The first / last place in [from, to) of an anchor's last byte that the scan offers, or
    // TermScanner::npos.
    std::size_t findFirst(const char* s, std::size_t from, std::size_t to) const {
        if (to <= offset_) {
            return TermScanner::npos;
        }
        const std::size_t lo = from > offset_ ? from - offset_ : 0;
        const std::size_t hi = to - offset_;
        const std::size_t p = lo < hi ? scanner_.findFirst(s, lo, hi) : TermScanner::npos;
        return p == TermScanner::npos ? p : p + offset_;
    }
    std::size_t findLast(const char* s, std::size_t from, std::size_t to) const {
        if (to <= offset_) {
            return TermScanner::npos;
        }
        const std::size_t lo = from > offset_ ? from - offset_ : 0;
        const std::size_t hi = to - offset_;
        const std::size_t p = lo < hi ? scanner_.findLast(s, lo, hi) : TermScanner::npos;
        return p == TermScanner::npos ? p : p + offset_;
    }

    // Whether the term matches with its anchor's last byte at q; a match is [start, end).
    Verdict matchAt(const unsigned char* s, std::size_t size, std::size_t q, std::size_t& start,
                    std::size_t& end) const {
        std::size_t a = q;
        while (a > 0 && q - a < 3 && isContinuation(s[a])) {
            --a;
        }
        std::size_t i = a;
        const char32_t c = decodeWhole(s, i, size);
        if (i != q + 1 || !member(c)) {
            return Verdict::No;
        }
        // The characters looked at keep their form, and so does the one after them.
        bool sure = afresh(c) && afreshAt(s, size, q + 1);
        auto verdict = [&](bool matched) {
            if (!sure) {
                return Verdict::Unsure;
            }
            return matched ? Verdict::Yes : Verdict::No;
        };
        if (folded(fold_, c) != codes_[anchor_]) {
            return verdict(false);
        }
        std::size_t pos = a;
        for (std::size_t j = anchor_; j-- > 0;) {
            if (pos == 0) {
                return verdict(false);
            }
            std::size_t b = pos - 1;
            while (b > 0 && pos - b < 4 && isContinuation(s[b])) {
                --b;
            }
            std::size_t k = b;
            const char32_t p = decodeWhole(s, k, size);
            sure = sure && afresh(p);
            if (folded(fold_, p) != codes_[j] || k != pos) {
                return verdict(false);
            }
            pos = b;
        }
        start = pos;
        pos = q + 1;
        for (std::size_t j = anchor_ + 1; j < codes_.size(); ++j) {
            if (pos >= size) {
                return verdict(false);
            }
            const char32_t n = decodeWhole(s, pos, size);
            sure = sure && afreshAt(s, size, pos);
            if (folded(fold_, n) != codes_[j]) {
                return verdict(false);
            }
        }
        end = pos;
        return verdict(true);
    }

private:
    // The first of a four-byte character's places from which on the anchor's characters,
    // all beyond the plane, never share a byte between two places; 3 (the last byte alone)
    // when some of them are not beyond the plane.
    static std::size_t firstDistinctPlace(const std::vector<char32_t>& hits) {
        std::array<std::array<bool, 256>, 4> at{};
        for (const char32_t c : hits) {
            if (c < 0x10000) {
                return 3;
            }
            char buffer[4];
            document::encodeUtf8(c, buffer);
            for (std::size_t k = 0; k < 4; ++k) {
                at[k][static_cast<unsigned char>(buffer[k])] = true;
            }
        }
        std::size_t from = 3;
        for (; from > 0; --from) {
            for (std::size_t k = from; k < 4; ++k) {
                for (unsigned b = 0; b < 256; ++b) {
                    if (at[from - 1][b] && at[k][b]) {
                        return from;
                    }
                }
            }
        }
        return from;
    }

    bool member(char32_t c) const {
        return c < 0x10000 ? members_[c]
                           : std::binary_search(membersBeyond_.begin(), membersBeyond_.end(), c);
    }

    bool afresh(char32_t c) const { return c < 0x10000 ? afresh_[c] : startsAfreshBeyond(c); }

    // Whether the character at pos, if any, starts afresh; ASCII always does, and so does
    // every character of most lead bytes.
    bool afreshAt(const unsigned char* s, std::size_t size, std::size_t pos) const {
        if (pos >= size || leads_[s[pos]]) {
            return true;
        }
        return afresh(decodeWhole(s, pos, size));
    }

    const std::vector<char16_t>& fold_;
    std::u16string term_;
    std::u32string codes_;
    const std::bitset<0x10000>& afresh_;
    const std::array<bool, 256>& leads_;
    std::size_t anchor_ = 0;
    std::size_t offset_ = 0; // from the start of the scanned bytes to the anchor's last byte
    std::bitset<0x10000> members_;
    std::vector<char32_t> membersBeyond_;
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
        std::u16string key;
        for (std::size_t pos = from; pos < to;) {
            const std::size_t q = term_.findFirst(text(), pos, to);
            if (q == TermScanner::npos) {
                return std::nullopt;
            }
            std::int64_t unsure = -1;
            if (const Line line = counts(q, unsure)) {
                return line;
            }
            if (unsure < 0) {
                pos = q + 1;
            } else if (lineMatches(unsure, key)) {
                return unsure;
            } else {
                pos = std::max(q + 1, static_cast<std::size_t>(store_.lineStart(unsure + 1)));
            }
        }
        return std::nullopt;
    }

    Line up(std::size_t from, std::size_t to) const {
        std::u16string key;
        for (std::size_t end = to; end > from;) {
            const std::size_t q = term_.findLast(text(), from, end);
            if (q == TermScanner::npos) {
                return std::nullopt;
            }
            std::int64_t unsure = -1;
            if (const Line line = counts(q, unsure)) {
                return line;
            }
            if (unsure < 0) {
                end = q;
            } else if (lineMatches(unsure, key)) {
                return unsure;
            } else {
                end = std::min(q, static_cast<std::size_t>(store_.lineStart(unsure)));
            }
        }
        return std::nullopt;
    }

private:
    const char* text() const { return reinterpret_cast<const char*>(s_); }

    // The line of a match at candidate q, when it lies wholly within that line's text; unsure
    // is set to q's line when only the whole line can tell.
    Line counts(std::size_t q, std::int64_t& unsure) const {
        std::size_t start = 0;
        std::size_t end = 0;
        const Verdict verdict = term_.matchAt(s_, size_, q, start, end);
        if (verdict == Verdict::Unsure) {
            unsure = std::max(store_.lineOfOffset(q), top_);
            return std::nullopt;
        }
        if (verdict == Verdict::No) {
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

    bool lineMatches(std::int64_t line, std::u16string& key) const {
        keyOf(store_.lineText(line), term_.fold(), key);
        return key.find(term_.term()) != std::u16string::npos;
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
    // The cap counts characters: a pair is one.
    const auto pairs = static_cast<std::size_t>(std::count_if(term.begin(), term.end(), isLow));
    if (term.empty() || term.size() - pairs > TextStore::kMaxLineText || top > bottom) {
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
    // The scan anchors on characters of the plane; a term holding one beyond it is rare enough
    // to be looked for line by line.
    if (std::ranges::any_of(term, [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; })) {
        std::u16string key;
        return detail::firstLineMatching(store.lineCount(), down ? r->top : r->bottom,
                                         down ? r->bottom : r->top, [&](std::int64_t i) {
                                             keyOf(store.lineText(i), fold, key);
                                             return key.find(term) != std::u16string::npos;
                                         });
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
    std::u16string term;
    keyOf(trimBlank(raw), fold, term);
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
    std::u16string key;
    return detail::firstLineMatching(store.lineCount(), first, last, [&](std::int64_t i) {
        keyOf(store.lineText(i), fold, key);
        return key.find(term) != std::u16string::npos;
    });
}

} // namespace kvaros::search
