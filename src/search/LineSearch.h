#pragma once

#include "CaseFold.h"

#include <TextStore.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kvaros::search {

// A display line matches when the upper-cased term occurs in its upper-cased text
// (TextStore::lineText, so the 4096-byte cap holds). An empty term matches nothing.
// Lines below 0 or at or past the store's line count are empty and match nothing, and so
// is a range the wrong way round for its direction.

// The first matching line in first..last (inclusive, first <= last), scanning down.
std::optional<std::int64_t> findDown(const document::TextStore& store, const CaseFold& fold,
                                     std::string_view upperTerm, std::int64_t first,
                                     std::int64_t last);

// The first matching line in first..last (inclusive, first >= last), scanning up: the
// nearest match above first, found without scanning from the start of the text.
std::optional<std::int64_t> findUp(const document::TextStore& store, const CaseFold& fold,
                                   std::string_view upperTerm, std::int64_t first,
                                   std::int64_t last);

// How the fast search splits its bytes. A range is scanned from its starting end: first a
// short head on the calling thread (a near match costs no threads), then chunks handed out
// in order to the workers, the nearest chunk with a match giving the result.
struct ScanOptions {
    unsigned threads = 0; // 0: one per core
    std::size_t headBytes = std::size_t{64} << 10;
    std::size_t chunkBytes = std::size_t{4} << 20;
};

std::optional<std::int64_t> findDown(const document::TextStore& store, const CaseFold& fold,
                                     std::string_view upperTerm, std::int64_t first,
                                     std::int64_t last, const ScanOptions& options);
std::optional<std::int64_t> findUp(const document::TextStore& store, const CaseFold& fold,
                                   std::string_view upperTerm, std::int64_t first,
                                   std::int64_t last, const ScanOptions& options);

// The plain definition, line by line from first toward last (down when first <= last, up
// otherwise); the fast search must give exactly its result.
std::optional<std::int64_t> findLineByLine(const document::TextStore& store, const CaseFold& fold,
                                           std::string_view upperTerm, std::int64_t first,
                                           std::int64_t last);

} // namespace kvaros::search
