// Holding UTF-8 in Windows-1251: the writer's loop on the prose text saved as UTF-8, a chunk
// of the size the load reads at a time, on one thread.
#include "MicroData.h"

#include <CodePage.h>
#include <Encoding.h>
#include <HeldRead.h>
#include <Utf8.h>
#include <Utf8InCodePage.h>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace kvaros::bench {
namespace {

const std::array<char16_t, 256>& windows1251() {
    return platform::toUnicodeTable(document::Encoding::Windows1251);
}

// The prose, character by character, as UTF-8.
const std::string& proseInUtf8() {
    // Built once, on the first call, so the conversion stays outside the timed loop.
    static const std::string text = [] {
        std::string out;
        const auto& page = windows1251();
        for (const char byte : microText(TextKind::Prose)) {
            const char32_t c = page[static_cast<unsigned char>(byte)];
            // The table holds char16_t values, so three bytes are the longest form needed. Byte CF
            // is U+041F and takes the middle branch: 41F >> 6 is 10 hex, giving D0, and the low
            // six bits, 1F, give 9F.
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }();
    return text;
}

void BM_HoldUtf8InWindows1251(benchmark::State& state) {
    const std::string& text = proseInUtf8();
    const auto bytes = document::Utf8InCodePage::bytesOf(windows1251());
    const document::Utf8InCodePage::Writer writer(bytes);
    constexpr std::size_t kChunk = document::kHeldReadChunkBytes;
    // A chunk may take up to three bytes beyond its own, the most a UTF-8 character has after its
    // first.
    std::string out(kChunk + 3, '\0');
    std::size_t held = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the characters of one pass and not a sum over
        // the iterations.
        held = 0;
        for (std::size_t at = 0; at < text.size(); at += kChunk) {
            const char* s = text.data() + at;
            const std::size_t own = std::min(kChunk, text.size() - at);
            const std::size_t size = std::min(own + 3, text.size() - at);
            // A character belongs to the chunk holding its first byte. If D0 is the last byte of
            // one chunk and 9F the first of the next, the earlier chunk extends its end by one and
            // the later one begins at 1, so the letter is written once. The first chunk has no
            // predecessor to have taken its leading bytes.
            const std::size_t begin = at == 0 ? 0 : document::continuationsAt(s, 0, size);
            const std::size_t end = own + document::continuationsAt(s, own, size);
            const std::optional<std::size_t> n =
                writer.write(s, std::min(begin, end), end, size, out.data(), out.size());
            // A piece the writer refuses ends the run as an error, so no speed is reported for a
            // partial pass.
            if (!n) {
                state.SkipWithError("the prose was not held");
                return;
            }
            held += *n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The rate below counts the UTF-8 bytes read, not the bytes written to out.
    state.counters["characters"] = static_cast<double>(held);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}

} // namespace

BENCHMARK(BM_HoldUtf8InWindows1251)->Unit(benchmark::kMillisecond);

} // namespace kvaros::bench
