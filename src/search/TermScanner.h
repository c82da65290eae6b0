#pragma once

#include "CaseFold.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace kvaros::search {

// Finds an upper-cased term in raw bytes under a case fold. Candidates come from one or two
// anchor bytes of the term (the rarest by a fixed guess of letter frequencies), compared
// 16 bytes at a time against every byte value that folds to them; each candidate is then
// checked whole through the fold table. It knows nothing of lines: the caller decides
// whether a hit counts.
class TermScanner {
public:
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();
    // Most byte values folding to one anchor that the vector path compares at once.
    static constexpr unsigned kMaxAnchorBytes = 4;

    TermScanner(const CaseFold& fold, std::string_view upperTerm);

    // False when no byte string folds to the term (some term byte is no fold's result).
    bool possible() const { return possible_; }
    std::size_t termSize() const { return term_.size(); }

    // The first / last start p in [from, to) with fold(s[p + j]) == term[j] for every j,
    // or npos. The caller makes s[from, to - 1 + termSize()) readable; from <= to.
    std::size_t findFirst(const char* s, std::size_t from, std::size_t to) const {
        return first_(*this, s, from, to);
    }
    std::size_t findLast(const char* s, std::size_t from, std::size_t to) const {
        return last_(*this, s, from, to);
    }

    struct Anchor {
        std::size_t pos = 0;                                // place in the term
        std::array<unsigned char, kMaxAnchorBytes> bytes{}; // values folding to term[pos]
        unsigned count = 0;                                 // how many of them
    };
    const Anchor& anchor(unsigned i) const { return anchors_[i]; }
    unsigned anchorCount() const { return anchorCount_; }

    bool matchesAt(const char* s, std::size_t p) const {
        const auto* b = reinterpret_cast<const unsigned char*>(s + p);
        for (std::size_t j = 0; j < term_.size(); ++j) {
            if (fold_[b[j]] != static_cast<unsigned char>(term_[j])) {
                return false;
            }
        }
        return true;
    }

private:
    using Finder = std::size_t (*)(const TermScanner&, const char*, std::size_t, std::size_t);

    std::array<unsigned char, 256> fold_{};
    std::string term_;
    std::array<Anchor, 2> anchors_{};
    unsigned anchorCount_ = 0; // 0: the general path, one byte at a time
    bool possible_ = false;
    Finder first_ = nullptr;
    Finder last_ = nullptr;
};

} // namespace kvaros::search
