// The store's and the search's inner loops on 64 MiB of generated text.
#include "MicroData.h"

#include <CaseFold.h>
#include <CodePage.h>
#include <LineEnds.h>
#include <LineSearch.h>
#include <TermScanner.h>
#include <TextStore.h>
#include <Wrap.h>

#include <QString>

#include <benchmark/benchmark.h>

namespace kvaros::bench {
namespace {

constexpr std::uint64_t kWidthUnits = std::uint64_t{1900} * document::kUnitsPerPixel;

TextKind kindOf(const benchmark::State& state) {
    return static_cast<TextKind>(state.range(0));
}

void setBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

// Every line end of the text, one findLineEnd call each.
void BM_LineEndScan(benchmark::State& state) {
    const std::string& text = microText(kindOf(state));
    for (auto _ : state) {
        std::size_t ends = 0;
        for (std::size_t p = 0; p < text.size();) {
            // A result equal to text.size() means no further line end, so a last line without one
            // is not counted.
            const std::size_t e = document::findLineEnd(text.data(), p, text.size());
            if (e == text.size()) {
                break;
            }
            ++ends;
            // Moves past the whole line end, whatever its length, so that its bytes are not found
            // again as another.
            p = e + document::lineEndLength(text.data(), e, text.size());
        }
        benchmark::DoNotOptimize(ends);
    }
    setBytes(state, text.size());
}

// Range(0): text kind, Range(1): threads (0: one per core).
void BM_Wrap(benchmark::State& state) {
    const std::string& text = microText(kindOf(state));
    const auto threads = static_cast<unsigned>(state.range(1));
    std::int64_t lines = 0;
    for (auto _ : state) {
        // The index lives for one iteration, so freeing it is part of the measured time.
        const document::LineIndex index =
            document::wrapText(text.data(), text.size(), startingAdvances(), kWidthUnits, threads);
        lines = index.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    setBytes(state, text.size());
}

search::CaseFold cp1251Fold() {
    search::CaseFold fold;
    fold.upper = platform::cp1251UpperTable();
    return fold;
}

// The rates of both searches count the whole text, which holds only while this word is nowhere in
// it: a hit would end the scan early. A change to the generated vocabulary must keep it out. Its
// letters must also exist in Windows-1251, or there is no encoded value to take.
std::string absentTerm(const search::CaseFold& fold) {
    const std::string raw = platform::encodeCp1251(QStringLiteral("перевозчик")).value();
    return search::prepareTerm(raw, fold);
}

// The bare scanner over the bytes, one thread, no lines.
void BM_TermScan(benchmark::State& state) {
    const std::string& text = microText(TextKind::Prose);
    const search::CaseFold fold = cp1251Fold();
    const search::TermScanner scanner(fold, absentTerm(fold));
    // One past the last position where the term still fits: in 100 bytes a term of 10 can start at
    // 90 at the latest, so to is 91.
    const std::size_t to = text.size() - scanner.termSize() + 1;
    const bool up = state.range(0) != 0;
    for (auto _ : state) {
        const std::size_t hit =
            up ? scanner.findLast(text.data(), 0, to) : scanner.findFirst(text.data(), 0, to);
        benchmark::DoNotOptimize(hit);
    }
    setBytes(state, text.size());
}

// The whole line search as the window calls it. Range(0): 0 down, 1 up; Range(1): threads.
void BM_LineSearch(benchmark::State& state) {
    const std::string& text = microText(TextKind::Prose);
    // Text, layout and wrapping are prepared in this order before the loop; the line count is read
    // only after wrap(), and the search alone is timed.
    document::TextStore store;
    store.setText(document::TextBuffer::fromBytes(text.data(), text.size()));
    store.setLayout(startingAdvances(), kWidthUnits);
    store.wrap();
    const std::int64_t n = store.lineCount();
    const search::CaseFold fold = cp1251Fold();
    const std::string term = absentTerm(fold);
    search::ScanOptions options;
    options.threads = static_cast<unsigned>(state.range(1));
    const bool up = state.range(0) != 0;
    for (auto _ : state) {
        // Upwards the search starts on the last line, n - 1, and runs to 0; downwards it starts on
        // 0 with n as its bound.
        const auto found = up ? search::findUp(store, fold, term, n - 1, 0, options)
                              : search::findDown(store, fold, term, 0, n, options);
        benchmark::DoNotOptimize(found);
    }
    setBytes(state, text.size());
}

// Benchmark arguments are plain integers, so the kinds are passed as numbers and kindOf turns them
// back.
constexpr auto kProse = static_cast<std::int64_t>(TextKind::Prose);
constexpr auto kNoSpace = static_cast<std::int64_t>(TextKind::NoSpace);
constexpr auto kTabs = static_cast<std::int64_t>(TextKind::Tabs);

BENCHMARK(BM_LineEndScan)->Arg(kProse)->Arg(kNoSpace)->Arg(kTabs)->Unit(benchmark::kMillisecond);
// Six runs: each of the three kinds with one thread and with one per core. Real time is used
// because the default clock counts the CPU time of the main thread, which leaves out work done on
// other threads and would overstate the rate.
BENCHMARK(BM_Wrap)
    ->ArgsProduct({{kProse, kNoSpace, kTabs}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TermScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineSearch)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace kvaros::bench
