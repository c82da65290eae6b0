#pragma once

#include "LineSearch.h"

#include <TextStore.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvaros::search {

// The search in a UTF-8 store, without regard to case in any script. fold maps every
// character of the plane to the one it is compared as (built by platform::planeCaseFold):
// a display line matches when the folded term occurs among its folded characters, within
// its text (TextStore::lineText, so the 4096-character cap holds). Otherwise as findDown
// and findUp.

// The term as the search uses it: bytes 0..32 trimmed from both ends, decoded and folded.
std::u16string prepareUtf8Term(std::string_view raw, const std::vector<char16_t>& fold);

std::optional<std::int64_t> findDownUtf8(const document::TextStore& store,
                                         const std::vector<char16_t>& fold,
                                         std::u16string_view term, std::int64_t first,
                                         std::int64_t last, const ScanOptions& options = {});
std::optional<std::int64_t> findUpUtf8(const document::TextStore& store,
                                       const std::vector<char16_t>& fold, std::u16string_view term,
                                       std::int64_t first, std::int64_t last,
                                       const ScanOptions& options = {});

// The plain definition, line by line; the fast search must give exactly its result.
std::optional<std::int64_t> findLineByLineUtf8(const document::TextStore& store,
                                               const std::vector<char16_t>& fold,
                                               std::u16string_view term, std::int64_t first,
                                               std::int64_t last);

} // namespace kvaros::search
