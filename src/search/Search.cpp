/*
 * Chooses the search engine by the store's encoding and turns the caller's raw term into the
 * folded form that engine compares with. The search for several spellings runs the single-term
 * search once for each distinct one, narrowing the range as matches come in.
 */
#include "Search.h"

#include "Utf8Search.h"

#include <algorithm>

namespace kvaros::search {

std::optional<std::int64_t> find(const document::TextStore& store, const Folds& folds,
                                 std::string_view rawTerm, std::int64_t first, std::int64_t last,
                                 Direction direction, const ScanOptions& options) {
    const bool down = direction == Direction::Down;
    if (store.holdsUtf8()) {
        // Without the plane's table a UTF-8 store cannot be searched, and the result is the same
        // as for no match.
        if (folds.plane == nullptr) {
            return std::nullopt;
        }
        const std::u16string term = prepareUtf8Term(rawTerm, *folds.plane);
        return down ? findDownUtf8(store, *folds.plane, term, first, last, options)
                    : findUpUtf8(store, *folds.plane, term, first, last, options);
    }
    const std::string term = prepareTerm(rawTerm, folds.codePage);
    return down ? findDown(store, folds.codePage, term, first, last, options)
                : findUp(store, folds.codePage, term, first, last, options);
}

std::optional<std::int64_t> findAny(const document::TextStore& store, const Folds& folds,
                                    const std::vector<std::string>& rawTerms, std::int64_t first,
                                    std::int64_t last, Direction direction,
                                    const ScanOptions& options) {
    const bool down = direction == Direction::Down;
    std::optional<std::int64_t> nearest;
    for (auto it = rawTerms.begin(); it != rawTerms.end(); ++it) {
        const std::string& term = *it;
        // Two spellings the alphabet writes alike are looked for once.
        if (std::find(rawTerms.begin(), it, term) != it) {
            continue;
        }
        // Past the nearest found so far there is nothing nearer to look for.
        const std::optional<std::int64_t> line =
            find(store, folds, term, first, nearest.value_or(last), direction, options);
        // The narrowed range still includes the nearest line: after a hit on 40 going down from 0,
        // the next term is tried on 0..40. A second hit on 40 changes nothing.
        if (line && (!nearest || (down ? *line < *nearest : *line > *nearest))) {
            nearest = line;
        }
    }
    return nearest;
}

} // namespace kvaros::search
