// Page composition at every angle, through the seam in PageUnderTest.h. A composer kept
// across a run of scrolls, turns and text changes must show what a fresh composer shows for
// the same lines; and a page turned by 90, 180 or 270 must be the upright page with its pixels
// moved, no pixel lost or blended. Pages are small and their cells may overlap their line
// step, so that strips reach into their neighbours' bands. Half the inputs are UTF-8 pages of
// hundreds of different characters, some with an atlas small enough to give glyphs back.
#include "PageUnderTest.h"

#include <Utf8.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using kvaros::fuzz::PageSpec;
using kvaros::fuzz::PageUnderTest;

namespace {

struct Texts {
    std::string pool;
    std::vector<std::size_t> starts; // where each character of the pool starts
    std::uint64_t salt = 0;          // a changed text: the same line numbers, other lines

    // Single-byte text: the bytes as they are. Wide text: each two bytes pick one of the
    // wide characters, in UTF-8, so a page holds hundreds of different ones.
    void take(std::string bytes, bool wide) {
        if (!wide) {
            pool = std::move(bytes);
            return;
        }
        const std::vector<char32_t>& chars = kvaros::fuzz::wideCharacters();
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto pick = static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                                       static_cast<unsigned char>(bytes[i + 1]));
            starts.push_back(pool.size());
            char utf8[4];
            pool.append(utf8, kvaros::document::encodeUtf8(chars[pick % chars.size()], utf8));
        }
        starts.push_back(pool.size());
    }

    std::string_view line(std::int64_t i) const {
        if (pool.empty())
            return "x";
        const std::size_t n = starts.empty() ? pool.size() : starts.size() - 1;
        const auto k = static_cast<std::size_t>(i) + static_cast<std::size_t>(salt) * 7919;
        const std::size_t from = (k * 13) % n;
        const std::size_t length =
            static_cast<unsigned char>(pool[(k * 7) % pool.size()]) % (starts.empty() ? 48 : 160);
        if (starts.empty())
            return std::string_view(pool).substr(from, length);
        const std::size_t to = starts[std::min(n, from + length)];
        return std::string_view(pool).substr(starts[from], to - starts[from]);
    }
};

[[noreturn]] void fail(const char* what, std::int32_t angle, std::int64_t top, int x, int y) {
    std::fprintf(stderr, "page composition: %s at angle %d, top line %lld, pixel (%d, %d)\n", what,
                 angle, static_cast<long long>(top), x, y);
    std::abort();
}

// The pixel loops below are the checks, not the code under test: left out of the fuzzer's
// coverage, they neither cost most of each run nor steer it.
#define KVAROS_NO_COVERAGE __attribute__((no_sanitize("coverage")))

KVAROS_NO_COVERAGE void expectSame(const QImage& got, const QImage& want, const char* what,
                                   std::int32_t angle, std::int64_t top) {
    if (got.size() != want.size())
        fail(what, angle, top, -1, -1);
    for (int y = 0; y < got.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x)
            if ((a[x] & 0xFFFFFFu) != (b[x] & 0xFFFFFFu))
                fail(what, angle, top, x, y);
    }
}

// Where the upright pixel (u, v) of a page w wide and h high shows at the angle.
KVAROS_NO_COVERAGE QPoint turned(int u, int v, int w, int h, std::int32_t angle) {
    switch (angle) {
    case 90:
        return {v, w - 1 - u};
    case 180:
        return {w - 1 - u, h - 1 - v};
    case 270:
        return {h - 1 - v, u};
    default:
        return {u, v};
    }
}

KVAROS_NO_COVERAGE void expectTurnedUpright(const QImage& page, const QImage& upright,
                                            std::int32_t angle, std::int64_t top) {
    const int w = upright.width();
    const int h = upright.height();
    if (page.size() != (angle == 180 ? upright.size() : upright.size().transposed()))
        fail("the turned page has the wrong size", angle, top, -1, -1);
    for (int v = 0; v < h; ++v) {
        const auto* row = reinterpret_cast<const QRgb*>(upright.constScanLine(v));
        for (int u = 0; u < w; ++u) {
            const QPoint p = turned(u, v, w, h, angle);
            const auto* at = reinterpret_cast<const QRgb*>(page.constScanLine(p.y())) + p.x();
            if ((*at & 0xFFFFFFu) != (row[u] & 0xFFFFFFu))
                fail("the turned page is not the upright one turned", angle, top, u, v);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    PageSpec spec;
    spec.room = in.ConsumeIntegralInRange<std::int32_t>(1, 160);
    spec.extent = in.ConsumeIntegralInRange<std::int32_t>(1, 160);
    spec.lineStep = in.ConsumeIntegralInRange<std::int32_t>(1, 40);
    spec.cellHeight = in.ConsumeIntegralInRange<int>(0, 60) + in.ConsumeProbability<double>();
    spec.lines = in.ConsumeIntegralInRange<std::int32_t>(0, spec.extent / spec.lineStep + 2);
    spec.page = QColor::fromRgb(in.ConsumeIntegral<std::uint32_t>());
    spec.wide = in.ConsumeBool();
    spec.underline = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    spec.strikeOut = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    // Now and then an atlas so small that nearly every page gives glyphs back.
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
        spec.atlasBudget = in.ConsumeIntegralInRange<std::size_t>(0, 256 * 1024);
    const auto stored = in.ConsumeIntegralInRange<std::int64_t>(0, 300);
    const auto steps = in.ConsumeIntegralInRange<int>(1, 8);
    struct Step {
        std::int64_t top;
        std::int32_t angle;
        bool newText;
    };
    std::vector<Step> plan;
    std::int64_t top = in.ConsumeIntegralInRange<std::int64_t>(0, stored + 4);
    for (int s = 0; s < steps; ++s) {
        // Mostly scrolls of less than a page, which shift the page; now and then a jump.
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0)
            top = in.ConsumeIntegralInRange<std::int64_t>(0, stored + 4);
        else
            top = std::max<std::int64_t>(
                0, top + in.ConsumeIntegralInRange<std::int64_t>(-spec.lines - 2, spec.lines + 2));
        const std::int32_t angle = 90 * in.ConsumeIntegralInRange<std::int32_t>(0, 3);
        plan.push_back({top, angle, in.ConsumeIntegralInRange<int>(0, 7) == 0});
    }
    Texts texts;
    texts.take(in.ConsumeRemainingBytesAsString(), spec.wide);

    PageUnderTest kept;
    // Composes every page from nothing; a renderer of its own, so that what the kept one
    // carries from page to page is checked against pages that carry nothing.
    PageUnderTest reference;
    for (const Step& step : plan) {
        if (step.newText) {
            ++texts.salt;
            ++spec.generation;
        }
        const auto text = [&texts](std::int64_t line) { return texts.line(line); };
        const QImage& page = kept.compose(spec, text, step.top, stored, step.angle);
        expectSame(page, reference.composeAfresh(spec, text, step.top, stored, step.angle),
                   "a kept composer differs from a fresh one", step.angle, step.top);
        if (step.angle != 0) {
            expectTurnedUpright(page, reference.composeAfresh(spec, text, step.top, stored, 0),
                                step.angle, step.top);
        }
    }
    return 0;
}
