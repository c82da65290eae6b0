// The UTF-8 path on random bytes: detection, cleaning (cut sequences, overlongs, surrogates,
// stray bytes, characters beyond the plane, kept, NULs), UTF-16 conversion, the wrap by characters
// and the search without regard to case. The clean text must be well-formed UTF-8 that
// cleans to itself; display lines must start on characters, fit, cover the text
// with only line ends between them; the fast search must give the line-by-line answer.
#include "FuzzInput.h"

#include <EncodingDetection.h>
#include <TextStore.h>
#include <Utf8.h>
#include <Utf8InCodePage.h>
#include <Utf8Search.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc = kvaros::document;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "UTF-8 invariant broken: %s\n", what);
        std::abort();
    }
}

const std::vector<char16_t>& fold() {
    static const std::vector<char16_t> f = [] {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        std::vector<char16_t> r(0x10000);
        for (std::size_t c = 0; c < r.size(); ++c) {
            const auto w = static_cast<wint_t>(c);
            const wint_t x = (c >= 0xD800 && c <= 0xDFFF) ? w : std::towlower(std::towupper(w));
            r[c] = x < 0x10000 ? static_cast<char16_t>(x) : static_cast<char16_t>(c);
        }
        return r;
    }();
    return f;
}

std::string cleaned(std::string_view bytes) {
    doc::CharacterSet used;
    const doc::TextBuffer out =
        doc::cleanUtf8(doc::TextBuffer::fromBytes(bytes.data(), bytes.size()), used, 1);
    const std::string text(out.data(), out.size());
    // Well-formed, and every character it holds is in the set: those of the plane by their
    // bits, those beyond it (kept, four bytes each) as one flag.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        check(s[i] <= 0xF4 && !doc::isContinuation(s[i]), "bad lead byte after cleaning");
        if (s[i] >= 0xF0) {
            check(used.beyondPlane, "a character beyond the plane missing from the set");
            const std::size_t at = i;
            doc::decodeUtf8(s, i, text.size());
            check(i == at + 4, "a character beyond the plane cut short");
            continue;
        }
        const char32_t c = doc::decodeUtf8(s, i, text.size());
        check(c < 0x80 || used.has(c), "character missing from the set");
        check(c < 0xD800 || c > 0xDFFF, "surrogate after cleaning");
    }
    check(doc::isValidUtf8Sample(text.data(), text.size()), "clean text is not valid");
    return text;
}

std::uint64_t widthOf(const unsigned char* s, std::size_t from, std::size_t to,
                      const doc::WideAdvances& wide) {
    std::uint64_t w = 0;
    for (std::size_t i = from; i < to;)
        w += wide.units[doc::decodeUtf8(s, i, to)];
    return w;
}

// A page with rows of every kind the blocks know: Cyrillic in step (0x410...), one row out of
// step (the swapped А and Б), a row of Latin-1 signs in step, and more rows out of step than
// the blocks have tables for (Ё, ё, Є, є and the punctuation of U+2010...U+203F), with some of
// each row missing, and U+FFFD in its last byte.
const std::array<char16_t, 256>& cyrillicPage() {
    static const std::array<char16_t, 256> page = [] {
        std::array<char16_t, 256> p{};
        constexpr char16_t kOutOfStep[16] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D,
                                             0x201E, 0x2026, 0x2030, 0x2039, 0x203A, 0x2022,
                                             0x0401, 0x0451, 0x0404, 0x0454};
        for (std::size_t b = 0; b < 256; ++b) {
            p[b] = static_cast<char16_t>(b < 0x80   ? b
                                         : b < 0x90 ? 0xA0 + (b - 0x80)
                                         : b < 0xA0 ? kOutOfStep[b - 0x90]
                                                    : 0x410 + (b - 0xA0));
        }
        std::swap(p[0xA0], p[0xA1]);
        p[255] = 0xFFFD;
        return p;
    }();
    return page;
}

// The character at s[i] of clean UTF-8, beyond the plane as itself (the program's own decoder
// gives U+FFFD for those), and i moved past it.
char32_t wholeCharacter(const unsigned char* s, std::size_t& i) {
    const unsigned char b = s[i];
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k)
        c = c << 6 | (s[i + k] & 0x3Fu);
    i += n;
    return c;
}

// Held in the page, the text is what cleaning gives, a byte a character; it is refused
// exactly when it is not clean or has a character the page lacks (one beyond the plane
// always: U+FFFD in the page is not the character).
void checkHeld(const std::string& raw, std::size_t partBytes) {
    const auto& page = cyrillicPage();
    const auto plan = doc::Utf8InCodePage::plan(raw.data(), raw.size(), page, 1, partBytes);
    check(plan.has_value(), "a page that keeps ASCII refused");
    const std::optional<doc::TextBuffer> held = plan->write();
    const std::string text = cleaned(raw);
    std::u32string chars;
    bool inPage = true;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = wholeCharacter(s, i);
        inPage = inPage && std::find(page.begin(), page.end(), c) != page.end();
        chars.push_back(c);
    }
    const bool clean = text == raw;
    if (held) {
        check(held->size() == chars.size(), "held text of another length");
        for (std::size_t k = 0; k < chars.size(); ++k) {
            check(page[static_cast<unsigned char>(held->data()[k])] == chars[k],
                  "held text shows another character");
        }
    }
    if (clean && inPage) {
        check(held.has_value(), "a clean text of the page refused");
    }
    if (!inPage) {
        check(!held.has_value(), "a character beyond the page held");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const doc::AdvanceTable bytesTable = kvaros::fuzz::advancesFrom(in);
    const std::uint64_t width = kvaros::fuzz::widthFrom(in);
    const bool asUtf16 = in.ConsumeBool();
    const std::string term = in.ConsumeRandomLengthString(8);
    const bool onePart = in.ConsumeBool();
    const bool bigEndian = in.ConsumeBool();
    const std::string raw = in.ConsumeRemainingBytesAsString();

    (void)doc::detectEncoding(raw.data(), raw.size());
    // Small parts, or the whole text as one, where the blocks take it.
    checkHeld(raw, onePart ? raw.size() + 1 : static_cast<std::size_t>(width % 67) + 1);
    std::string text;
    if (asUtf16) {
        doc::CharacterSet used;
        const doc::TextBuffer out = doc::utf16ToUtf8(raw.data(), raw.size(), bigEndian, used);
        text.assign(out.data(), out.size());
        check(cleaned(text) == text, "UTF-16 output is not clean");
    } else {
        text = cleaned(raw);
        check(cleaned(text) == text, "cleaning is not stable");
    }

    // Advances of the plane from the byte table, spread over the characters.
    auto wide = std::make_shared<doc::WideAdvances>();
    for (std::size_t c = 0; c < wide->units.size(); ++c)
        wide->units[c] = bytesTable.units[(c * 7 + (c >> 8)) & 255];
    wide->max = *std::max_element(wide->units.begin(), wide->units.end());
    doc::AdvanceTable advances = bytesTable;
    advances.wide = wide;

    doc::TextStore store;
    store.setThreadCount(1);
    store.setText(doc::TextBuffer::fromBytes(text.data(), text.size()), doc::Encoding::Utf8);
    store.setLayout(advances, width);
    store.wrap();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::int64_t n = store.displayLineCount();
    check(n >= 1 && store.lineStart(0) == 0, "first line");
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t start = store.lineStart(i);
        const std::size_t end = store.lineContentEnd(i);
        const std::size_t next = i + 1 < n ? store.lineStart(i + 1) : text.size();
        check(start <= end && end <= next, "offsets out of order");
        check(start == text.size() || !doc::isContinuation(s[start]), "line starts mid-character");
        std::size_t ink = end;
        while (ink > start && s[ink - 1] == ' ')
            --ink;
        std::size_t first = start;
        if (first < ink)
            doc::decodeUtf8(s, first, ink);
        check(widthOf(s, start, ink, *wide) <= width || first == ink, "line wider than the width");
        const std::string_view gap(text.data() + end, next - end);
        check(gap.empty() || gap == "\r\n" || gap == "\n" || gap == "\r", "bad gap");
        if (i < store.lineCount()) {
            const std::string_view shown = store.lineText(i);
            check((shown.empty() || shown.data() == store.text().data() + start) &&
                      shown.size() <= end - start,
                  "line text outside its line");
            check(doc::countChars(shown.data(), 0, shown.size()) ==
                      std::min<std::size_t>(doc::countChars(text.data(), start, end),
                                            doc::TextStore::kMaxLineText),
                  "line text cap");
        }
    }

    const std::u16string t = kvaros::search::prepareUtf8Term(cleaned(term), fold());
    const std::int64_t last = store.lineCount();
    kvaros::search::ScanOptions small;
    small.threads = 1;
    small.headBytes = 7;
    small.chunkBytes = 13;
    check(kvaros::search::findDownUtf8(store, fold(), t, 0, last, small) ==
              kvaros::search::findLineByLineUtf8(store, fold(), t, 0, last),
          "search down");
    check(kvaros::search::findUpUtf8(store, fold(), t, last, 0, small) ==
              kvaros::search::findLineByLineUtf8(store, fold(), t, last, 0),
          "search up");
    return 0;
}
