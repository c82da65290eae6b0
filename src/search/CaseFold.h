#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kvaros::search {

// Upper-casing of single-byte text: one entry per byte value. Built once from the
// toolkit's Unicode case mapping over the code page (see platform/CodePage), so no
// letter list is written by hand here.
struct CaseFold {
    std::array<unsigned char, 256> upper{};

    static CaseFold identity();
    unsigned char operator()(unsigned char c) const { return upper[c]; }
};

// raw without the bytes 0..32 (control bytes and the space) at either end.
std::string_view trimBlank(std::string_view raw);

// The term as the search uses it: bytes 0..32 trimmed from both ends, then upper-cased.
std::string prepareTerm(std::string_view raw, const CaseFold& fold);

} // namespace kvaros::search
