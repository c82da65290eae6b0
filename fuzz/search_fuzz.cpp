// The fast line search against its line-by-line definition, on random texts, wraps, case
// folds, terms and line ranges, with small scan pieces so that the head, the chunks and the
// workers all take part even on short inputs.
#include "FuzzInput.h"

#include <CaseFold.h>
#include <LineSearch.h>
#include <TextStore.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using kvaros::document::TextBuffer;
using kvaros::document::TextStore;
namespace search = kvaros::search;

namespace {

// Letters fold as in the code page (Latin and the Cyrillic block), plus a few mappings from
// the input, so that several bytes may fold to one and some bytes are no fold's result.
search::CaseFold foldFrom(FuzzedDataProvider& in) {
    search::CaseFold fold = search::CaseFold::identity();
    if (in.ConsumeBool()) {
        for (unsigned c = 'a'; c <= 'z'; ++c)
            fold.upper[c] = static_cast<unsigned char>(c - 32);
        for (unsigned c = 0xE0; c <= 0xFF; ++c)
            fold.upper[c] = static_cast<unsigned char>(c - 32);
    }
    const auto extra = in.ConsumeIntegralInRange<unsigned>(0, 8);
    for (unsigned k = 0; k < extra; ++k) {
        const auto from = in.ConsumeIntegral<unsigned char>();
        fold.upper[from] = in.ConsumeIntegral<unsigned char>();
    }
    return fold;
}

std::string show(const std::optional<std::int64_t>& line) {
    return line ? std::to_string(*line) : std::string("none");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const kvaros::document::AdvanceTable adv = kvaros::fuzz::advancesFrom(in);
    const std::uint64_t width = kvaros::fuzz::widthFrom(in);
    const search::CaseFold fold = foldFrom(in);
    const std::string raw = in.ConsumeRandomLengthString(12);
    search::ScanOptions options;
    options.threads = in.ConsumeIntegralInRange<unsigned>(1, 3);
    options.headBytes = in.ConsumeIntegralInRange<std::size_t>(0, 96);
    options.chunkBytes = in.ConsumeIntegralInRange<std::size_t>(0, 96);
    const auto a = in.ConsumeIntegralInRange<std::int64_t>(-3, 400);
    const auto b = in.ConsumeIntegralInRange<std::int64_t>(-3, 400);
    const bool defaults = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    TextStore store;
    store.setThreadCount(1);
    store.setText(TextBuffer::fromBytes(bytes.data(), bytes.size()));
    store.setLayout(adv, width);
    store.wrap();
    const std::string term = search::prepareTerm(raw, fold);

    const std::int64_t down = std::min(a, b);
    const std::int64_t up = std::max(a, b);
    const auto expectDown = search::findLineByLine(store, fold, term, down, up);
    const auto expectUp = search::findLineByLine(store, fold, term, up, down);
    const auto gotDown = defaults ? search::findDown(store, fold, term, down, up)
                                  : search::findDown(store, fold, term, down, up, options);
    const auto gotUp = defaults ? search::findUp(store, fold, term, up, down)
                                : search::findUp(store, fold, term, up, down, options);
    if (gotDown != expectDown || gotUp != expectUp) {
        std::fprintf(stderr,
                     "search differs from line by line: lines %lld..%lld of %lld, down %s "
                     "(expected %s), up %s (expected %s)\n",
                     static_cast<long long>(down), static_cast<long long>(up),
                     static_cast<long long>(store.lineCount()), show(gotDown).c_str(),
                     show(expectDown).c_str(), show(gotUp).c_str(), show(expectUp).c_str());
        std::abort();
    }
    // A range the wrong way round for its direction finds nothing.
    if (down < up && (search::findDown(store, fold, term, up, down, options) ||
                      search::findUp(store, fold, term, down, up, options))) {
        std::fprintf(stderr, "a reversed range found a line\n");
        std::abort();
    }
    return 0;
}
