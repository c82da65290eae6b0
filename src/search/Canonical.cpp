/*
 * Puts UTF-16 text into canonically composed form and lists the equivalent spellings of a term
 * that a limited character set can hold. The spelling search composes the term, splits each
 * character into letter and marks, and looks through the decomposition table for characters that
 * cover part of them. Both tables are built on first use and then shared by reference.
 */
#include "Canonical.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bitset>
#include <memory>

namespace kvaros::search {
namespace {

const icu::Normalizer2& nfc() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) != 0 ? n : nullptr;
    }();
    return *instance;
}

const icu::Normalizer2& nfd() {
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) != 0 ? n : nullptr;
    }();
    return *instance;
}

} // namespace

std::u16string composed(std::u16string_view text) {
    const icu::Normalizer2& n = nfc();
    // The constructor with a false first argument aliases text instead of copying it and needs no
    // closing zero, so source must not outlive text.
    const icu::UnicodeString source(static_cast<UBool>(0), text.data(),
                                    static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // Most lines are composed already: only the tail from the first doubtful place is redone.
    const int32_t done = n.spanQuickCheckYes(source, status);
    if (U_FAILURE(status) != 0 || done == source.length()) {
        return std::u16string(text);
    }
    icu::UnicodeString head(source, 0, done);
    const icu::UnicodeString tail(source, done);
    // This also normalizes across the seam, so a mark that opens tail can still join the last
    // letter of head.
    n.normalizeSecondAndAppend(head, tail, status);
    if (U_FAILURE(status) != 0) {
        return std::u16string(text);
    }
    return {head.getBuffer(), static_cast<std::size_t>(head.length())};
}

const std::bitset<0x10000>& afreshTable() {
    static const std::unique_ptr<const std::bitset<0x10000>> table = [] {
        auto bits = std::make_unique<std::bitset<0x10000>>();
        const icu::Normalizer2& n = nfc();
        for (UChar32 u = 0; u < 0x10000; ++u) {
            UErrorCode status = U_ZERO_ERROR;
            // U+0301 is unchanged by itself but has no boundary before it, and U+212B turns into
            // U+00C5, so both get false. An ICU failure gives false too.
            const bool kept = n.isNormalized(icu::UnicodeString(u), status) != 0;
            (*bits)[static_cast<std::size_t>(u)] =
                U_SUCCESS(status) != 0 && kept && n.hasBoundaryBefore(u) != 0;
        }
        return bits;
    }();
    return *table;
}

bool startsAfresh(char16_t c) {
    return afreshTable()[c];
}

std::u16string decomposed(char16_t c) {
    icu::UnicodeString parts;
    if (nfd().getDecomposition(c, parts) == 0) {
        return {&c, 1};
    }
    return {parts.getBuffer(), static_cast<std::size_t>(parts.length())};
}

namespace {

// The ways one composed character may be written in has()'s characters: itself, its
// decomposition, and each character that holds its letter and some of its marks, followed by
// the marks it lacks.
std::vector<std::u16string> waysOf(char16_t x, const std::function<bool(char16_t)>& has) {
    const std::u16string whole = decomposed(x);
    std::vector<std::u16string> ways;
    auto offer = [&](const std::u16string& way) {
        // Recomposing is what proves a candidate, since the order of marks matters. For U+1EA5 (a,
        // U+0302, U+0301), U+00E2 with U+0301 passes, but U+00E1 with U+0302 does not compose to
        // it and is dropped.
        if (std::all_of(way.begin(), way.end(), has) && composed(way) == std::u16string(1, x) &&
            std::find(ways.begin(), ways.end(), way) == ways.end()) {
            ways.push_back(way);
        }
    };
    offer(std::u16string(1, x));
    offer(whole);
    if (whole.size() > 1) {
        for (const Decomposition& entry : planeDecompositions()) {
            if (entry.parts[0] != whole[0] || entry.c == x || !has(entry.c)) {
                continue;
            }
            // Each mark of the entry is struck from the marks of x, and one that x lacks rules the
            // entry out. Nothing is left over when both decompose alike, as U+212B and U+00C5 do.
            std::u16string rest = whole.substr(1);
            bool within = true;
            for (std::size_t k = 1; k < entry.parts.size() && within; ++k) {
                const auto at = rest.find(entry.parts[k]);
                within = at != std::u16string::npos;
                if (within) {
                    rest.erase(at, 1);
                }
            }
            if (within) {
                offer(entry.c + rest);
            }
        }
    }
    // An empty list would leave spellingsIn with no spellings at all, so x stays even though has()
    // refuses it.
    if (ways.empty()) {
        ways.emplace_back(1, x);
    }
    return ways;
}

} // namespace

std::vector<std::u16string>
spellingsIn(std::u16string_view term, const std::function<bool(char16_t)>& has, std::size_t most) {
    std::vector<std::u16string> spellings{std::u16string()};
    for (const char16_t x : composed(term)) {
        const std::vector<std::u16string> ways = waysOf(x, has);
        std::vector<std::u16string> longer;
        for (const std::u16string& head : spellings) {
            for (const std::u16string& way : ways) {
                // Heads vary slowest: two characters with two ways each and a limit of 3 give the
                // first head both ways and the second only its first.
                if (longer.size() < most) {
                    longer.push_back(head + way);
                }
            }
        }
        spellings = std::move(longer);
    }
    return spellings;
}

const std::vector<Decomposition>& planeDecompositions() {
    static const std::vector<Decomposition> table = [] {
        std::vector<Decomposition> all;
        icu::UnicodeString parts;
        for (UChar32 u = 0; u < 0x10000; ++u) {
            if (nfd().getDecomposition(u, parts) != 0) {
                all.push_back({static_cast<char16_t>(u),
                               {parts.getBuffer(), static_cast<std::size_t>(parts.length())}});
            }
        }
        return all;
    }();
    return table;
}

} // namespace kvaros::search
