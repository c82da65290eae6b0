#pragma once

#include <AdvanceTable.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>

namespace kvaros::fuzz {

// An advance table drawn from the input: flat, small or wide random widths, some zero, a
// wide space or tab. Fonts give all of these; zero and very wide advances are the edges.
inline document::AdvanceTable advancesFrom(FuzzedDataProvider& in) {
    document::AdvanceTable table;
    const auto kind = in.ConsumeIntegralInRange<unsigned>(0, 3);
    const auto seed = in.ConsumeIntegral<std::uint32_t>();
    std::uint32_t state = seed | 1u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (std::uint32_t& units : table.units) {
        switch (kind) {
        case 0:
            units = 64;
            break;
        case 1:
            units = next() % 9;
            break; // narrow, zeros common
        case 2:
            units = (next() % 40) * 16;
            break; // a proportional font
        default:
            units = next() % 3 == 0 ? 0 : next() % 100000;
            break; // extremes
        }
    }
    if (in.ConsumeBool())
        table.units[' '] = in.ConsumeIntegralInRange<std::uint32_t>(0, 2000);
    if (in.ConsumeBool())
        table.units['\t'] = in.ConsumeIntegralInRange<std::uint32_t>(0, 20000);
    return table;
}

// A wrap width: mostly a few characters' worth, sometimes zero or endless.
inline std::uint64_t widthFrom(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<unsigned>(0, 7)) {
    case 0:
        return 0;
    case 1:
        return std::numeric_limits<std::uint64_t>::max();
    case 2:
        return in.ConsumeIntegral<std::uint64_t>();
    default:
        return in.ConsumeIntegralInRange<std::uint64_t>(0, 4000);
    }
}

} // namespace kvaros::fuzz
