#include "LineIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace kvaros::document {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Starts spread over more than 4 GiB: gaps beyond 32 bits and runs longer than one block, so
// both reasons to open a block are taken, without a byte of text behind them.
std::vector<std::uint64_t> farApartStarts() {
    std::vector<std::uint64_t> starts;
    std::uint64_t at = 0;
    for (int i = 0; i < 3 * static_cast<int>(LineIndex::kBlockLines) + 7; ++i) {
        starts.push_back(at);
        at += (i % 5000 == 4999) ? 5 * kGiB : 1 + static_cast<std::uint64_t>(i % 5);
    }
    // A block opened by a jump, then the largest offset it can hold, then one past it.
    const std::uint64_t jump = at + 5 * kGiB;
    starts.push_back(jump);
    starts.push_back(jump + 0xFFFFFFFFu);
    starts.push_back(jump + 0x100000000u);
    return starts;
}

void expectIndexHolds(const LineIndex& index, const std::vector<std::uint64_t>& starts) {
    ASSERT_EQ(index.size(), static_cast<std::int64_t>(starts.size()));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto line = static_cast<std::int64_t>(i);
        ASSERT_EQ(index.start(line), starts[i]) << "line " << i;
        EXPECT_EQ(index.lineAt(starts[i]), line);
        if (i + 1 < starts.size()) {
            EXPECT_EQ(index.lineAt(starts[i + 1] - 1), line);
            EXPECT_EQ(index.lineAt((starts[i] + starts[i + 1]) / 2), line);
        }
    }
    EXPECT_EQ(index.lineAt(starts.back() + 100 * kGiB), index.size() - 1);
}

TEST(LineIndex, KeepsStartsBeyondFourGiB) {
    const auto starts = farApartStarts();
    LineIndex::Builder builder;
    for (const auto s : starts) {
        builder.add(s);
    }
    const LineIndex index = LineIndex::join(std::move(builder));
    expectIndexHolds(index, starts);
    // Lines 0, 4096 (full), 5000 (jump), 9096 (full), 10000 (jump), 12295 and 12297 (jumps).
    EXPECT_EQ(index.blockCount(), 7u);
}

TEST(LineIndex, JoinsSegmentsOfAnySize) {
    const auto starts = farApartStarts();
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, LineIndex::kBlockLines,
                                  std::size_t{5000}, starts.size() - 1, starts.size()}) {
        std::vector<LineIndex::Builder> parts(3);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            parts[i < cut ? 0 : 2].add(starts[i]); // the middle part stays empty
        }
        expectIndexHolds(LineIndex::join(std::move(parts)), starts);
    }
}

// A wrap reserves little and grows; what it keeps must be what its lines need, or every
// re-wrap of a text of short lines would hold far more than four bytes a line.
TEST(LineIndex, HoldsEachSegmentAtItsSize) {
    constexpr std::size_t kLines = 300000;
    constexpr std::size_t kPage = 4096;
    std::vector<LineIndex::Builder> parts;
    parts.emplace_back(16);
    parts.emplace_back(16);
    for (std::size_t i = 0; i < 2 * kLines; ++i) {
        parts[i < kLines ? 0 : 1].add(i);
    }
    const LineIndex index = LineIndex::join(std::move(parts));
    ASSERT_EQ(index.size(), static_cast<std::int64_t>(2 * kLines));
    EXPECT_LE(index.heldBytes(), 2 * (kLines * sizeof(std::uint32_t) + kPage));
    for (std::size_t i = 0; i < 2 * kLines; i += 997) {
        ASSERT_EQ(index.start(static_cast<std::int64_t>(i)), i);
    }
    EXPECT_EQ(index.start(static_cast<std::int64_t>(2 * kLines - 1)), 2 * kLines - 1);
}

TEST(MappedOffsets, KeepsValuesThroughGrowthMovesAndShrinking) {
    MappedOffsets a;
    for (std::uint32_t i = 0; i < 1'000'000; ++i) {
        a.push_back(i * 7);
    }
    MappedOffsets b(std::move(a));
    // The moved-from offsets are checked on purpose: they must be left empty, not shared.
    EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move)
    b.shrinkToFit();
    EXPECT_LE(b.capacity() * sizeof(std::uint32_t), 1'000'000 * sizeof(std::uint32_t) + 4096);
    MappedOffsets c;
    c.push_back(1);
    c = std::move(b);
    ASSERT_EQ(c.size(), 1'000'000u);
    for (std::uint32_t i = 0; i < 1'000'000; i += 4999) {
        ASSERT_EQ(c[i], i * 7);
    }
    EXPECT_EQ(c[999'999], 999'999u * 7);
    c.push_back(5);
    EXPECT_EQ(c[1'000'000], 5u);
}

TEST(LineIndex, EmptyIndexAnswersLineZero) {
    const LineIndex index;
    EXPECT_EQ(index.size(), 0);
    EXPECT_EQ(index.lineAt(0), 0);
    EXPECT_EQ(index.lineAt(12345), 0);
}

TEST(LineIndex, StopsWhenSharedLineCountRunsAway) {
    std::atomic<std::int64_t> total{0};
    LineIndex::Builder first(0, &total, 10000);
    LineIndex::Builder second(0, &total, 10000);
    auto fill = [](LineIndex::Builder& b, std::uint64_t from, std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i) {
            b.add(from + i);
        }
    };
    // Only closed blocks are counted: 4096 lines from the first, then the second overflows.
    EXPECT_NO_THROW(fill(first, 0, 2 * LineIndex::kBlockLines));
    EXPECT_THROW(fill(second, 1u << 30, 6 * LineIndex::kBlockLines), std::length_error);
}

} // namespace
} // namespace kvaros::document
