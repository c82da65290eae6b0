/*
 * Decodes, folds and decomposes characters from U+10000 up, with case and normalization data from
 * ICU. decompositionOf() serves both the lookup of a first part and the full table, and
 * foldingTo() inverts foldBeyond() by testing candidates against it. The normalizers and the table
 * are made on first use and kept. Without a normalizer, a character counts as having no
 * decomposition and as starting afresh.
 */
#include "BeyondPlane.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace kvaros::search {
namespace {

// Null when ICU cannot supply the data. The outcome is kept either way, so a failure is not
// retried and callers must check.
const icu::Normalizer2* nfcInstance() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) != 0 ? n : nullptr;
    }();
    return instance;
}

const icu::Normalizer2* nfdInstance() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) != 0 ? n : nullptr;
    }();
    return instance;
}

std::u32string decompositionOf(char32_t c) {
    const icu::Normalizer2* n = nfdInstance();
    icu::UnicodeString parts;
    if (n == nullptr || n->getDecomposition(static_cast<UChar32>(c), parts) == 0) {
        return {};
    }
    std::u32string out;
    // The parts are UTF-16, so the walk goes by code point; by unit it would split surrogate
    // pairs.
    for (int32_t k = 0; k < parts.length(); k = parts.moveIndex32(k, 1)) {
        out.push_back(static_cast<char32_t>(parts.char32At(k)));
    }
    return out;
}

} // namespace

// Expects i < end and a lead byte of at least 0xF0, as only the upper bound is tested here. F0 9F
// 98 80 gives 0x1F000 + 0x600, which is U+1F600, and moves i by 4.
char32_t decodeFourBytes(const unsigned char* s, std::size_t& i, std::size_t end) {
    const unsigned char b = s[i];
    if (b <= 0xF4 && end - i >= 4 && document::isContinuation(s[i + 1]) &&
        document::isContinuation(s[i + 2]) && document::isContinuation(s[i + 3])) {
        const char32_t c = (char32_t{b & 0x07u} << 18) | (char32_t{s[i + 1] & 0x3Fu} << 12) |
                           (char32_t{s[i + 2] & 0x3Fu} << 6) | (s[i + 3] & 0x3Fu);
        // Turns away overlong forms such as F0 80 80 80 and values past the last code point, such
        // as F4 90 80 80; i is still unmoved when decodeUtf8() takes over.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            i += 4;
            return c;
        }
    }
    return document::decodeUtf8(s, i, end);
}

char32_t foldBeyond(char32_t c) {
    // Going through upper case brings both cases to one form: U+10400 and U+10428 both give
    // U+10428. A result below 0x10000 is dropped in favour of c.
    const auto folded = static_cast<char32_t>(u_tolower(u_toupper(static_cast<UChar32>(c))));
    return folded >= 0x10000 ? folded : c;
}

bool startsAfreshBeyond(char32_t c) {
    const icu::Normalizer2* n = nfcInstance();
    if (n == nullptr) {
        return true;
    }
    const auto u = static_cast<UChar32>(c);
    UErrorCode status = U_ZERO_ERROR;
    const bool kept = n->isNormalized(icu::UnicodeString(u), status) != 0;
    // Both are needed: NFC must leave c as it is, and c must not interact with what stands before
    // it.
    return U_SUCCESS(status) != 0 && kept && n->hasBoundaryBefore(u) != 0;
}

char32_t firstPartOf(char32_t c) {
    const std::u32string parts = decompositionOf(c);
    return parts.empty() ? c : parts[0];
}

const std::vector<WideDecomposition>& beyondDecompositions() {
    static const std::vector<WideDecomposition> table = [] {
        std::vector<WideDecomposition> all;
        // The characters that are not their own decomposition, from the library's set
        // rather than a walk over a million code points.
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set;
        set.applyIntPropertyValue(UCHAR_NFD_QUICK_CHECK, UNORM_NO, status);
        if (U_FAILURE(status) != 0) {
            return all;
        }
        for (int32_t r = 0; r < set.getRangeCount(); ++r) {
            const UChar32 to = set.getRangeEnd(r);
            // A range that ends below 0x10000 runs no steps. Ranges come in ascending order, so
            // the table is sorted by character.
            for (UChar32 u = std::max<UChar32>(set.getRangeStart(r), 0x10000); u <= to; ++u) {
                std::u32string parts = decompositionOf(static_cast<char32_t>(u));
                if (!parts.empty()) {
                    all.push_back({static_cast<char32_t>(u), std::move(parts)});
                }
            }
        }
        return all;
    }();
    return table;
}

std::vector<char32_t> foldingTo(char32_t d) {
    // Case kin are among the characters that are equal to d without regard to case.
    icu::UnicodeSet kin(static_cast<UChar32>(d), static_cast<UChar32>(d));
    // The closure is wider than foldBeyond(), so each candidate is tested below. For d under
    // 0x10000 nothing passes, as foldBeyond() keeps characters beyond that limit beyond it.
    kin.closeOver(USET_CASE_INSENSITIVE);
    std::vector<char32_t> out;
    for (int32_t r = 0; r < kin.getRangeCount(); ++r) {
        for (UChar32 u = kin.getRangeStart(r); u <= kin.getRangeEnd(r); ++u) {
            const auto c = static_cast<char32_t>(u);
            if (c >= 0x10000 && foldBeyond(c) == d) {
                out.push_back(c);
            }
        }
    }
    if (d >= 0x10000 && foldBeyond(d) == d && std::find(out.begin(), out.end(), d) == out.end()) {
        out.push_back(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kvaros::search
