// The parallel wrap against the wrap on one thread: whatever the text, width, advances, thread
// count and cut into chunks, the display lines must be the same, start for start. Chunks are
// made tiny so that a few hundred bytes give dozens of them, and their ends fall on line
// starts, inside CR LF, on lone CRs and inside long words. A third of the inputs are UTF-8
// lines of many scripts, the shaped ones broken and measured by a shaper of plain sums, by
// whole lines or word by word: each display line must then fit its width, or be one character.
#include "FuzzInput.h"

#include <Shaping.h>
#include <Utf8.h>
#include <Wrap.h>

#include <memory>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using kvaros::document::LineIndex;
using kvaros::document::WrapChunking;
using kvaros::document::wrapText;
using kvaros::document::wrapUtf8Text;

namespace {

// A shaper that measures by the plane's advances and breaks greedily after spaces, as a
// paragraph's layout would: what the wrap does with its answers is under test. Given a tab
// stop, it measures words too, and a tab goes on to the next stop, for the wrap that sums
// words.
class SumShaper final : public kvaros::document::LineShaper {
public:
    SumShaper(const std::uint32_t* units, std::uint64_t tab) : units_(units), tab_(tab) {}
    std::uint64_t width(const char* text, std::size_t size) const override {
        while (size > 0 && text[size - 1] == ' ')
            --size;
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        std::uint64_t w = 0;
        for (std::size_t i = 0; i < size;) {
            const char32_t c = kvaros::document::decodeUtf8(s, i, size);
            w = c == '\t' && tab_ != 0 ? (w / tab_ + 1) * tab_ : w + units_[c];
        }
        return w;
    }
    bool word(const char* text, std::size_t size,
              kvaros::document::ShapedWord& out) const override {
        if (tab_ == 0)
            return false;
        out = {width(text, size), 0, 0};
        return true;
    }
    std::uint64_t spaceAdvance() const override {
        return tab_ == 0 ? 0 : units_[static_cast<unsigned char>(' ')];
    }
    std::uint64_t tabDistance() const override { return tab_; }
    void breaks(const char* text, std::size_t size, std::uint64_t width,
                std::vector<std::size_t>& starts,
                std::vector<std::uint64_t>& widths) const override {
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        std::size_t from = 0;
        while (from < size) {
            std::uint64_t w = 0;
            std::size_t i = from;
            std::size_t afterSpace = 0;
            while (i < size) {
                std::size_t j = i;
                const char32_t c = kvaros::document::decodeUtf8(s, j, size);
                if (c == ' ') {
                    w += units_[c];
                    i = j;
                    afterSpace = i;
                    continue;
                }
                if (w + units_[c] > width && i > from)
                    break;
                w += units_[c];
                i = j;
            }
            if (i >= size) {
                widths.push_back(this->width(text + from, size - from));
                return;
            }
            const std::size_t next = afterSpace > from ? afterSpace : i;
            widths.push_back(this->width(text + from, next - from));
            starts.push_back(next);
            from = next;
        }
    }

private:
    const std::uint32_t* units_;
    std::uint64_t tab_;
};

// Input bytes as UTF-8 of a few letters, spaces and line ends and of characters the shaper
// lays out: marks, Hebrew, Arabic, Devanagari, emoji.
std::string shapedTextFrom(FuzzedDataProvider& in) {
    static const char* const kPieces[] = {
        "a",      "W",      " ",      " ",      "\n",           "\r\n",
        "ж",      "\u0301", "\u05E9", "\u0645", "\u0915\u094D", "\U0001F600",
        "\u200F", "\t"};
    std::string text;
    for (const char c : in.ConsumeRemainingBytesAsString())
        text += kPieces[static_cast<unsigned char>(c) % std::size(kPieces)];
    return text;
}

void checkFits(const LineIndex& lines, const std::string& text, const SumShaper& shaper,
               std::uint64_t width) {
    for (std::int64_t k = 0; k < lines.size(); ++k) {
        const std::size_t a = lines.start(k);
        std::size_t b = k + 1 < lines.size() ? lines.start(k + 1) : text.size();
        while (b > a && (text[b - 1] == '\n' || text[b - 1] == '\r' || text[b - 1] == ' '))
            --b;
        if (!kvaros::document::lineNeedsShaping(text.data() + a, b - a))
            continue;
        // Spaces at the end hang past the edge; a line end inside is a line the wrap kept whole.
        if (std::string_view(text).substr(a, b - a).find_first_of("\r\n") != std::string::npos)
            continue;
        if (shaper.width(text.data() + a, b - a) > width &&
            kvaros::document::countChars(text.data(), a, b) > 1) {
            std::fprintf(stderr, "shaped display line %lld runs past the width %llu: %llu\n",
                         static_cast<long long>(k), static_cast<unsigned long long>(width),
                         static_cast<unsigned long long>(shaper.width(text.data() + a, b - a)));
            if (std::getenv("KVAROS_FUZZ_SHOW") != nullptr)
                std::fprintf(stderr, "[%s]\n", text.substr(a, b - a).c_str());
            std::abort();
        }
    }
}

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
    if (in.ConsumeIntegralInRange<unsigned>(0, 2) == 0) {
        auto wide = std::make_shared<kvaros::document::WideAdvances>();
        for (std::size_t c = 0; c < wide->units.size(); ++c)
            wide->units[c] = adv.units[c & 0xFF];
        wide->max = *std::max_element(wide->units.begin(), wide->units.end());
        // Half the inputs wrap their shaped lines by whole lines, half by words summed.
        const std::uint64_t tab =
            in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<std::uint64_t>(1, 64 * 200);
        auto shaper = std::make_shared<const SumShaper>(wide->units.data(), tab);
        wide->shaper = shaper;
        kvaros::document::AdvanceTable shaped = adv;
        shaped.wide = wide;
        const std::string text = shapedTextFrom(in);
        const LineIndex one = wrapUtf8Text(text.data(), text.size(), shaped, width, 1);
        const LineIndex many = wrapUtf8Text(text.data(), text.size(), shaped, width, threads,
                                            kvaros::document::kMaxDisplayLines, chunking);
        compare(one, many, threads, chunking.minChunkBytes);
        checkFits(one, text, *shaper, width);
        return 0;
    }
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
