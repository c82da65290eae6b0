/*
 * Compares the fast searches with the plain line-by-line search on random input. Each round draws
 * a text, a fold and a layout, wraps a store from them, then draws several terms and ranges for
 * it. The line-by-line result is the reference, and the fast search must equal it both with
 * default options and with random chunking. All draws come from one generator, so adding or
 * removing a draw changes every case after it.
 */
#include "SearchFixtures.h"

#include <LineSearch.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kvaros::search {
namespace {

using document::TextStore;

// A fixed seed lets a failing store and query come up again when the same build is rerun.
constexpr unsigned kSeed = 20261218;
constexpr int kStores = 400;
constexpr int kQueriesPerStore = 10;

// Few distinct bytes, so that terms drawn at random still occur: letters of both cases in
// both alphabets, ё/Ё, spaces and every kind of line end.
std::string randomText(std::mt19937& rng) {
    // The line ends must stay together at the end of this array, because kLineEnds picks them out
    // by position.
    static const std::string pieces[] = {"a",    "A",    "b",  "B",  " ",    "  ", "\xE0", "\xC0",
                                         "\xB8", "\xA8", "\t", "ab", "\r\n", "\n", "\r",   "\n\n"};
    constexpr std::size_t kLineEnds = 4; // the last four pieces
    const bool longLines = rng() % 4 == 0;
    // The size may be 0, which gives an empty text. A two-byte piece can carry the text one byte
    // past it.
    const std::size_t size = rng() % (longLines ? 20000 : 3000);
    std::string text;
    while (text.size() < size) {
        const std::size_t k = rng() % std::size(pieces);
        // Long lines: line ends are rare, so lines run past the 4096-byte cap.
        if (longLines && k >= std::size(pieces) - kLineEnds && rng() % 300 != 0) {
            continue;
        }
        text += pieces[k];
    }
    return text;
}

CaseFold randomFold(std::mt19937& rng) {
    switch (rng() % 3) {
    case 0:
        return CaseFold::identity();
    case 1:
        return testing::cp1251Fold();
    default: {
        // Many byte values share an upper case: groups of all sizes.
        CaseFold fold = testing::cp1251Fold();
        const unsigned char targets[] = {'A', 'B', ' ', 0xC0};
        for (unsigned c = 0; c < 256; ++c) {
            // About 32 of the 256 bytes are redirected to four targets, so a target gains some
            // eight extra bytes on average.
            if (rng() % 8 == 0) {
                fold.upper[c] = targets[rng() % std::size(targets)];
            }
        }
        return fold;
    }
    }
}

document::AdvanceTable randomAdvances(std::mt19937& rng) {
    document::AdvanceTable table;
    const auto spread = static_cast<std::uint32_t>(rng() % 4); // 0: nothing is wrapped
    for (auto& units : table.units) {
        // A spread of 3 gives advances of 1 to 3, so characters differ in width; a spread of 1
        // makes them all equal.
        units = spread == 0 ? 0 : 1 + static_cast<std::uint32_t>(rng() % spread);
    }
    return table;
}

std::string randomTerm(std::mt19937& rng, const std::string& text, const CaseFold& fold) {
    std::string term;
    // Three terms in four are cut from the text so that many can match, though a line end or a
    // wrap may still split them. The check for an empty text also keeps the later remainder by its
    // size from dividing by zero.
    if (!text.empty() && rng() % 4 != 0) {
        const std::size_t length = 1 + rng() % (rng() % 8 == 0 ? 40 : 6);
        const std::size_t at = rng() % text.size();
        term = text.substr(at, length);
    } else {
        const char bytes[] = {'a', 'B', ' ', '\xE0', '\xA8', 'z'};
        const std::size_t length = 1 + rng() % 4;
        for (std::size_t i = 0; i < length; ++i) {
            term += bytes[rng() % std::size(bytes)];
        }
    }
    // Mostly upper-cased as the panel does; sometimes raw, which may hold bytes no fold gives.
    if (rng() % 6 != 0) {
        for (char& c : term) {
            c = static_cast<char>(fold(static_cast<unsigned char>(c)));
        }
    }
    return term;
}

std::string describe(const std::optional<std::int64_t>& line) {
    return line ? std::to_string(*line) : "none";
}

TEST(SearchEquivalence, FastSearchesGiveTheLineByLineResult) {
    std::mt19937 rng(kSeed);
    int compared = 0;
    int found = 0;
    for (int s = 0; s < kStores; ++s) {
        const std::string text = randomText(rng);
        const CaseFold fold = randomFold(rng);
        TextStore store;
        store.setText(document::TextBuffer::fromBytes(text.data(), text.size()));
        store.setLayout(randomAdvances(rng), rng() % 3 == 0 ? rng() % 8 : rng() % 200);
        store.wrap();
        const std::int64_t count = store.lineCount();
        for (int q = 0; q < kQueriesPerStore; ++q) {
            const std::string term = randomTerm(rng, text, fold);
            // Reaches three lines beyond either end of the store: with 10 lines it gives -3 to 12.
            auto pick = [&] {
                return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count + 6)) - 3;
            };
            std::int64_t first = pick();
            std::int64_t last = pick();
            const bool down = rng() % 2 == 0;
            // The bounds must run in the chosen direction. Otherwise the fast search would see an
            // empty range while the line-by-line search walked the other way.
            if (down ? first > last : first < last) {
                std::swap(first, last);
            }
            const ScanOptions options{1 + static_cast<unsigned>(rng() % 4), rng() % 64,
                                      1 + rng() % 400};
            const auto expected = findLineByLine(store, fold, term, first, last);
            const auto fast = down ? findDown(store, fold, term, first, last)
                                   : findUp(store, fold, term, first, last);
            const auto chunked = down ? findDown(store, fold, term, first, last, options)
                                      : findUp(store, fold, term, first, last, options);
            const std::string where = "seed " + std::to_string(kSeed) + ", store " +
                                      std::to_string(s) + ", query " + std::to_string(q) +
                                      (down ? ", down " : ", up ") + std::to_string(first) + ".." +
                                      std::to_string(last) + ", expected " + describe(expected);
            ASSERT_EQ(fast, expected) << where;
            ASSERT_EQ(chunked, expected) << where << ", chunks of " << options.chunkBytes;
            ++compared;
            found += expected ? 1 : 0;
        }
    }
    // The cases must exercise both outcomes, or the comparison proves little.
    EXPECT_GT(found, compared / 5);
    EXPECT_LT(found, compared * 4 / 5);
}

} // namespace
} // namespace kvaros::search
