// The parallel wrap against the wrap on one thread: whatever the text, width, advances, thread
// count and cut into chunks, the display lines must be the same, start for start. Chunks are
// made tiny so that a few hundred bytes give dozens of them, and their ends fall on line
// starts, inside CR LF, on lone CRs and inside long words.
#include "FuzzInput.h"

#include <Wrap.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using kvaros::document::LineIndex;
using kvaros::document::WrapChunking;
using kvaros::document::wrapText;

namespace {

// Most inputs are spelt with a handful of bytes, so that line ends and spaces come thick
// and every kind of chunk boundary is common.
std::string textFrom(FuzzedDataProvider& in) {
    std::string bytes = in.ConsumeRemainingBytesAsString();
    if (bytes.size() % 3 != 0) {
        static constexpr char kAlphabet[] = {'a', 'b', ' ', '\r', '\n', '\t', 'W', ' '};
        for (char& c : bytes)
            c = kAlphabet[static_cast<unsigned char>(c) % sizeof kAlphabet];
    }
    return bytes;
}

void compare(const LineIndex& one, const LineIndex& many, unsigned threads, std::size_t chunk) {
    bool same = one.size() == many.size();
    std::int64_t at = 0;
    for (; same && at < one.size(); ++at)
        same = one.start(at) == many.start(at);
    if (!same) {
        std::fprintf(stderr,
                     "parallel wrap differs: %lld lines on one thread, %lld on %u threads in "
                     "chunks of %zu bytes; first difference at line %lld\n",
                     static_cast<long long>(one.size()), static_cast<long long>(many.size()),
                     threads, chunk, static_cast<long long>(at));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const kvaros::document::AdvanceTable adv = kvaros::fuzz::advancesFrom(in);
    const std::uint64_t width = kvaros::fuzz::widthFrom(in);
    const auto threads = in.ConsumeIntegralInRange<unsigned>(2, 6);
    WrapChunking chunking;
    chunking.parallelMinBytes = 0;
    chunking.minChunkBytes = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    chunking.chunksPerThread = in.ConsumeIntegralInRange<std::size_t>(1, 16);
    // A line limit that some inputs reach: both wraps must then refuse alike.
    const bool limited = in.ConsumeBool();
    const auto maxLines = limited ? in.ConsumeIntegralInRange<std::int64_t>(0, 300)
                                  : kvaros::document::kMaxDisplayLines;
    const std::string text = textFrom(in);

    LineIndex one;
    bool oneRefused = false;
    try {
        one = wrapText(text.data(), text.size(), adv, width, 1, maxLines);
    } catch (const std::length_error&) {
        oneRefused = true;
    }
    LineIndex many;
    bool manyRefused = false;
    try {
        many = wrapText(text.data(), text.size(), adv, width, threads, maxLines, chunking);
    } catch (const std::length_error&) {
        manyRefused = true;
    }
    if (oneRefused != manyRefused) {
        std::fprintf(stderr, "line limit %lld: one thread %s, %u threads %s\n",
                     static_cast<long long>(maxLines), oneRefused ? "refused" : "wrapped", threads,
                     manyRefused ? "refused" : "wrapped");
        std::abort();
    }
    if (!oneRefused)
        compare(one, many, threads, chunking.minChunkBytes);
    return 0;
}
