#include "Search.h"

#include "Utf8Search.h"

namespace kvaros::search {

std::optional<std::int64_t> find(const document::TextStore& store, const Folds& folds,
                                 std::string_view rawTerm, std::int64_t first, std::int64_t last,
                                 Direction direction, const ScanOptions& options) {
    const bool down = direction == Direction::Down;
    if (store.holdsUtf8()) {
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

} // namespace kvaros::search
