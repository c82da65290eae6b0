/*
 * Trims and upper-cases single-byte search terms through a 256-entry table.
 */
#include "CaseFold.h"

namespace kvaros::search {

CaseFold CaseFold::identity() {
    CaseFold fold;
    for (std::size_t c = 0; c < fold.upper.size(); ++c) {
        fold.upper[c] = static_cast<unsigned char>(c);
    }
    return fold;
}

std::string_view trimBlank(std::string_view raw) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would be
    // trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t from = 0;
    std::size_t to = raw.size();
    while (from < to && blank(raw[from])) {
        ++from;
    }
    while (to > from && blank(raw[to - 1])) {
        --to;
    }
    // All-blank input ends with both indexes equal, giving an empty view.
    return raw.substr(from, to - from);
}

std::string prepareTerm(std::string_view raw, const CaseFold& fold) {
    std::string term(trimBlank(raw));
    for (char& c : term) {
        c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    }
    return term;
}

} // namespace kvaros::search
