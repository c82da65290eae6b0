#pragma once

#include "CaseFold.h"
#include "LineSearch.h"

#include <TextStore.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvaros::search {

// The case folding a search may need, made by the platform from the toolkit's case mapping:
// the upper-casing of the store's code page, and the folding of the whole plane for a store
// that holds UTF-8.
struct Folds {
    CaseFold codePage;
    const std::vector<char16_t>* plane = nullptr;
};

enum class Direction { Down, Up };

// The nearest display line in first..last (both included; first <= last going down, first
// >= last going up) whose text holds rawTerm, in the store's encoding, without regard to
// case. The term is trimmed of bytes 0..32 at both ends; an empty term matches nothing. The
// store's form picks the engine: a byte a character, or UTF-8.
std::optional<std::int64_t> find(const document::TextStore& store, const Folds& folds,
                                 std::string_view rawTerm, std::int64_t first, std::int64_t last,
                                 Direction direction, const ScanOptions& options = {});

// The nearest display line holding any of rawTerms (as find takes each): the spellings of
// one term in a text kept a byte a character (see spellingsIn).
std::optional<std::int64_t> findAny(const document::TextStore& store, const Folds& folds,
                                    const std::vector<std::string>& rawTerms, std::int64_t first,
                                    std::int64_t last, Direction direction,
                                    const ScanOptions& options = {});

} // namespace kvaros::search
