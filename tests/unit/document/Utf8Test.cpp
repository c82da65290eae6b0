/*
 * Checks how text is cleaned and turned into UTF-8, and how UTF-8 is wrapped and cut by characters
 * and not by bytes. Small tables give the expected result by hand for malformed input, UTF-16 and
 * wrapping, while long generated texts are checked against themselves or a reference. The store
 * tests go through utf8Store, which sets the text, the advances and the width and then wraps. The
 * test of varied widths calls wrapUtf8Text directly and compares its line starts with
 * referenceWrap, a plain wrap over characters that decoded() has split.
 */
#include "StoreHelpers.h"

#include <TextDecoding.h>
#include <Utf8.h>
#include <Wrap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kvaros::document {
namespace {

using test::displayLines;

// U+FFFD takes three bytes in UTF-8, so replacing a single byte makes the text two bytes longer.
const std::string kFffd = "\xEF\xBF\xBD";

// Text goes in and out by pointer and length, so NUL bytes survive. The set of characters found is
// handed over only when the caller passes a place for it.
std::string clean(const std::string& bytes, CharacterSet* used = nullptr) {
    CharacterSet set;
    const TextBuffer out = cleanUtf8(TextBuffer::fromBytes(bytes.data(), bytes.size()), set, 1);
    if (used) {
        *used = set;
    }
    return {out.data(), out.size()};
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The rows fix how many replacements a fault gives. A sequence that is right as far as it goes
    // but cut short gives one: E2 80 before "a" is a single U+FFFD. Where the second byte is not
    // allowed after the lead, each byte gives its own: E0 80 AF gives three and F4 90 80 80 gives
    // four. The byte that breaks a sequence off is kept if it is good itself, as the CR after D0
    // is.
    const std::vector<Case> cases = {
        {"clean stays", "ab\xD0\x81\xE2\x80\x94", "ab\xD0\x81\xE2\x80\x94"},
        {"stray continuation",
         "a\x80"
         "b",
         "a" + kFffd + "b"},
        {"two strays, two replacements", "\x80\xBF", kFffd + kFffd},
        {"lead without continuation",
         "\xD0"
         "a",
         kFffd + "a"},
        {"cut three-byte sequence",
         "\xE2\x80"
         "a",
         kFffd + "a"},
        {"cut at the end", "a\xE2\x80", "a" + kFffd},
        {"overlong slash", "\xC0\xAF", kFffd + kFffd},
        {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        {"beyond the plane stays",
         "a\xF0\x9F\x98\x80"
         "b",
         "a\xF0\x9F\x98\x80"
         "b"},
        {"beyond the plane past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        {"cut four-byte", "\xF0\x9F\x98", kFffd},
        {"bytes never used", "\xF8\xFF\xFE", kFffd + kFffd + kFffd},
        {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"line ends stay", "\xD0\r\n\x80\r", kFffd + "\r\n" + kFffd + "\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.in), c.out) << c.name;
    }
}

TEST(Utf8, CleanTextIsCheckedInParallelChunks) {
    // Large enough for several chunks, with a two-byte character across every chunk edge.
    std::string text;
    // The repeated piece is five bytes long, which does not divide a power of two, so chunk edges
    // fall at different places within it.
    while (text.size() < (std::size_t{9} << 20)) {
        text += "ab\xD1\x91 ";
    }
    CharacterSet used;
    EXPECT_EQ(clean(text, &used), text);
    // The set must hold "ё", which the text has, and not "Ё", which it lacks, so a set that is
    // merely filled with everything fails.
    EXPECT_TRUE(used.has(0x451));
    EXPECT_FALSE(used.has(0x401));
    // One bad byte far in: found whichever chunk holds it.
    std::string bad = text;
    // 4 MiB leaves a remainder of 4 when divided by 5, so this index is the "a" that opens a
    // piece. No two-byte character is damaged, and exactly one byte turns into the three of
    // U+FFFD, hence the growth by two.
    bad[(std::size_t{4} << 20) + 1] = '\xFF';
    const std::string fixed = clean(bad);
    EXPECT_EQ(fixed.size(), bad.size() + 2);
    EXPECT_NE(fixed.find(kFffd), std::string::npos);
}

TEST(Utf8, Utf16BecomesUtf8) {
    struct Case {
        const char* name;
        std::string in;
        bool bigEndian;
        std::string out;
    };
    // The pair is D83D DE00 in little-endian order: 10000 + (3D << 10) + 200 in hex is U+1F600, or
    // F0 9F 98 80. A lone surrogate gives one replacement and the unit after it is still read, and
    // so does a last byte that has no partner.
    const std::vector<Case> cases = {
        {"LE", std::string("a\0\x01\x04", 4), false, "a\xD0\x81"},
        {"BE", std::string("\0a\x04\x01", 4), true, "a\xD0\x81"},
        {"pair", std::string("\x3D\xD8\x00\xDE", 4), false, "\xF0\x9F\x98\x80"},
        {"lone high surrogate",
         std::string("\x3D\xD8"
                     "a\0",
                     4),
         false, kFffd + "a"},
        {"lone low surrogate",
         std::string("\x00\xDE"
                     "a\0",
                     4),
         false, kFffd + "a"},
        {"odd last byte", std::string("a\0b", 3), false, "a" + kFffd},
    };
    for (const auto& c : cases) {
        CharacterSet used;
        const TextBuffer out = utf16ToUtf8(c.in.data(), c.in.size(), c.bigEndian, used);
        EXPECT_EQ(std::string(out.data(), out.size()), c.out) << c.name;
    }
}

TEST(Utf8, DecodingDropsTheMarkAndFollowsTheChoice) {
    const std::string marked = "\xEF\xBB\xBF\xD0\x81";
    // With no encoding given, it is found from the bytes, and the three bytes of the mark do not
    // reach the text.
    DecodedText d = decodeText(TextBuffer::fromBytes(marked.data(), marked.size()), std::nullopt);
    EXPECT_EQ(d.encoding, Encoding::Utf8);
    EXPECT_EQ(std::string(d.text.data(), d.text.size()), "\xD0\x81");
    ASSERT_TRUE(d.characters);
    EXPECT_TRUE(d.characters->has(0x401));
    // Chosen by hand: the bytes as they are in a code page.
    d = decodeText(TextBuffer::fromBytes(marked.data(), marked.size()), Encoding::Koi8R);
    // A choice by hand wins over the mark: in a code page EF BB BF are three ordinary characters
    // and stay in the text.
    EXPECT_EQ(d.encoding, Encoding::Koi8R);
    EXPECT_EQ(std::string(d.text.data(), d.text.size()), marked);
    // UTF-16 without a mark: the byte order from the text.
    const std::string be("\x04\x10\x04\x30\0 ", 6);
    // Little-endian is asked for and big-endian comes back: the choice settles only that the text
    // is UTF-16, and the units 0410 0430 0020 make sense as "Аа " in the other order.
    d = decodeText(TextBuffer::fromBytes(be.data(), be.size()), Encoding::Utf16LE);
    EXPECT_EQ(d.encoding, Encoding::Utf16BE);
    EXPECT_EQ(std::string(d.text.data(), d.text.size()), "\xD0\x90\xD0\xB0 ");
}

// The layout needs the text and the wrap needs the layout, so the calls keep this order.
TextStore utf8Store(const std::string& text, std::uint64_t width, unsigned threads = 1) {
    TextStore store;
    store.setThreadCount(threads);
    store.setText(TextBuffer::fromBytes(text.data(), text.size()), Encoding::Utf8);
    // Every character one unit wide, 'W' four.
    auto wide = std::make_shared<WideAdvances>();
    // The maximum is set by hand and has to stay equal to the largest advance in the table, so a
    // wider character added here must raise it too.
    std::fill(wide->units.begin(), wide->units.end(), 1u);
    wide->units['W'] = 4;
    wide->max = 4;
    AdvanceTable advances = test::unitAdvances();
    advances.wide = wide;
    store.setLayout(advances, width);
    store.wrap();
    return store;
}

// The per-byte wrap's rules, counted in characters of one to three bytes.
TEST(Utf8, WrapsByCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t width;
        std::vector<std::string> lines;
    };
    // Spaces that hang stay part of their line: at width 7 "абв где" fills the line and the space
    // after it still belongs there, which makes eight characters. A character wider than the line
    // gets a line to itself, as "W" with its four units does at width 3. A line end at the end of
    // the text opens an empty last line.
    const std::vector<Case> cases = {
        {"two-byte letters fit by count", "абв где", 7, {"абв где"}},
        {"break after the last space", "абв где жзи", 7, {"абв где ", "жзи"}},
        {"word broken between characters", "абвгдеж", 3, {"абв", "где", "ж"}},
        {"three-byte characters", "——— ——", 4, {"——— ", "——"}},
        {"a wide character alone", "аWб", 3, {"а", "W", "б"}},
        {"width zero: one character a line", "ёж", 0, {"ё", "ж"}},
        {"spaces hang", "ёё   жж", 2, {"ёё   ", "жж"}},
        {"line ends", "ё\r\nж\nз\r", 5, {"ё", "ж", "з", ""}},
    };
    for (const auto& c : cases) {
        for (const unsigned threads : {1u, 4u}) {
            EXPECT_EQ(displayLines(utf8Store(c.text, c.width, threads)), c.lines) << c.name;
        }
    }
}

TEST(Utf8, ManyThreadsWrapAsOne) {
    std::string text;
    // Between two line ends there are six phrases of 25 characters and one of 19, or 169
    // characters, so each such stretch is broken several times at width 40.
    for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
        text += i % 7 == 0 ? "Съешь же ещё — этих\r\n" : "мягких французских булок ";
    }
    const TextStore one = utf8Store(text, 40, 1);
    const TextStore many = utf8Store(text, 40, 8);
    ASSERT_EQ(one.displayLineCount(), many.displayLineCount());
    // The counts are compared in full above and one line start in 97 here, which keeps the number
    // of checks small.
    for (std::int64_t i = 0; i < one.displayLineCount(); i += 97) {
        EXPECT_EQ(one.lineStart(i), many.lineStart(i));
    }
}

// A character of the text and where it starts.
struct Decoded {
    char32_t c;
    std::size_t at;
};

// Plain decoding of the clean UTF-8 of one to three bytes that the tests write.
std::vector<Decoded> decoded(const std::string& text) {
    std::vector<Decoded> out;
    // Plain char may be signed, and then every byte from 80 up would be negative and pass for
    // ASCII in the comparison below.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = s[i] < 0x80 ? 1 : s[i] < 0xE0 ? 2 : 3;
        // The lead gives its low bits and each further byte six more: "—" is E2 80 94, so 2, then
        // 80, then 2014 in hex.
        char32_t c = length == 1 ? s[i] : s[i] & (length == 2 ? 0x1Fu : 0x0Fu);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (s[i + k] & 0x3Fu);
        }
        out.push_back({c, i});
        i += length;
    }
    return out;
}

// The display-line starts of a greedy wrap, character by character: a line takes what fits;
// spaces past the edge hang; it breaks after its last space, or inside a word that has none,
// at least one character on.
std::vector<std::uint64_t> referenceWrap(const std::string& text, const WideAdvances& wide,
                                         std::uint64_t width) {
    // All positions below are indexes into chars; they become byte offsets only when a start is
    // stored.
    const std::vector<Decoded> chars = decoded(text);
    std::vector<std::uint64_t> starts;
    const auto isEnd = [&](std::size_t i) { return chars[i].c == '\r' || chars[i].c == '\n'; };
    // Each turn takes one stretch up to a line end, and the inner loop splits it into display
    // lines that start at p.
    for (std::size_t line = 0;;) {
        std::size_t end = line;
        while (end < chars.size() && !isEnd(end)) {
            ++end;
        }
        for (std::size_t p = line;;) {
            // After a final line end p equals the number of characters, and the empty last line
            // starts at the end of the text: for "ё\r\n" the starts are 0 and 4.
            starts.push_back(p < chars.size() ? chars[p].at : text.size());
            std::uint64_t w = 0;
            std::size_t i = p;
            while (i < end && w + wide.units[chars[i].c] <= width) {
                w += wide.units[chars[i++].c];
            }
            while (i < end && chars[i].c == ' ') {
                ++i;
            }
            if (i >= end) {
                break;
            }
            // When not even the first character fits, one is taken regardless; otherwise p would
            // stay where it is and the loop would never end.
            std::size_t next = i == p ? p + 1 : i;
            // Looks back for the last space and breaks just after it. For "абв гдеж" at width 5, i
            // stops at 5, the space is at 3, and the next line starts at 4. If spaces have just
            // hung past the edge, the first step finds one and next stays at i.
            for (std::size_t k = i; k > p; --k) {
                if (chars[k - 1].c == ' ') {
                    next = k;
                    break;
                }
            }
            // Matters after a character that was forced onto a line: the spaces behind it hang
            // there too, and the next line does not begin with them.
            while (next < end && chars[next].c == ' ') {
                ++next;
            }
            // Without this, a forced character or its hanging spaces at the end of a stretch would
            // be followed by a display line that holds nothing.
            if (next >= end) {
                break;
            }
            p = next;
        }
        if (end == chars.size()) {
            return starts;
        }
        // CR LF is one line end and is stepped over as two characters; a CR or LF on its own is
        // one.
        line = end +
               (chars[end].c == '\r' && end + 1 < chars.size() && chars[end + 1].c == '\n' ? 2 : 1);
    }
}

// Covers characters below U+10000 only, which is as far as the callers here go.
std::string utf8Of(char32_t c) {
    if (c < 0x80) {
        return {static_cast<char>(c)};
    }
    if (c < 0x800) {
        return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// Every two-byte character, each lead with each continuation byte, in shuffled words among
// ASCII and three-byte ones, with line ends and a long word now and then.
std::string everyTwoByteCharacter(std::uint32_t seed) {
    std::vector<char32_t> chars;
    // These are 1920 characters, the 30 leads C2 to DF with 64 continuation bytes each, and the
    // text holds each of them at least three times.
    for (char32_t c = 0x80; c < 0x800; ++c) {
        chars.push_back(c);
    }
    std::mt19937 random(seed);
    std::string text;
    for (int copy = 0; copy < 3; ++copy) {
        // The standard does not fix how shuffle uses the generator, so the order may differ
        // between libraries. The expected breaks are worked out from this same text, so nothing
        // depends on it.
        std::shuffle(chars.begin(), chars.end(), random);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            text += utf8Of(chars[i]);
            // Out of a hundred, 3 add a three-byte character, 5 a letter, 1 a line end and 21 one
            // or two spaces. Spaces are left out while i / 200 is a multiple of 5, as for i from 0
            // to 199 and from 1000 to 1199, which makes the long words.
            const auto r = static_cast<std::uint32_t>(random() % 100);
            if (r < 3) {
                text += utf8Of(static_cast<char32_t>(0x2000 + random() % 0x1000));
            } else if (r < 8) {
                text += static_cast<char>('a' + random() % 26);
            } else if (r < 9) {
                text += random() % 2 == 0 ? "\r\n" : "\n";
            } else if (r < 30 && i / 200 % 5 != 0) {
                text.append(1 + random() % 2, ' ');
            }
        }
    }
    return text;
}

// Advances like a proportional font's: every character its own, some zero, a wide tab.
std::shared_ptr<WideAdvances> variedWideAdvances() {
    auto wide = std::make_shared<WideAdvances>();
    for (std::size_t c = 0; c < wide->units.size(); ++c) {
        // The product scatters neighbouring characters over 23 steps of 16 units, from 0 to 352,
        // so a width taken from the wrong character is likely to move a break.
        wide->units[c] = static_cast<std::uint32_t>((c * 2654435761u >> 16) % 23) * 16;
    }
    wide->units[' '] = 5 * 16;
    wide->units['\t'] = 90 * 16;
    // Taken after the space and the tab are set, since the tab's 1440 units are the largest
    // advance in the table.
    wide->max = *std::max_element(wide->units.begin(), wide->units.end());
    return wide;
}

// Every two-byte lead with every continuation byte measured by its own advance: the breaks
// are those of a plain greedy wrap over the decoded characters, on one thread or many.
TEST(Utf8, WrapOfRealWidthsGivesTheGreedyBreaks) {
    const std::string text = everyTwoByteCharacter(5);
    AdvanceTable advances = test::unitAdvances();
    advances.wide = variedWideAdvances();
    // Lowers the limits on splitting, so that even this small text can be divided among four
    // threads, with many chunk edges to get wrong.
    WrapChunking tiny;
    tiny.parallelMinBytes = 0;
    tiny.minChunkBytes = 64;
    // At width 0 characters with a zero advance still share a line, and 100 is less than many
    // single advances, so both widths use the rule that a line takes at least one character.
    for (const std::uint64_t width : {0u, 100u, 1000u, 5000u, 40000u, 400000u}) {
        const std::vector<std::uint64_t> expected = referenceWrap(text, *advances.wide, width);
        for (const unsigned threads : {1u, 4u}) {
            const LineIndex lines = wrapUtf8Text(text.data(), text.size(), advances, width, threads,
                                                 kMaxDisplayLines, tiny);
            std::vector<std::uint64_t> starts;
            starts.reserve(static_cast<std::size_t>(lines.size()));
            for (std::int64_t i = 0; i < lines.size(); ++i) {
                starts.push_back(lines.start(i));
            }
            // Both ends are given, so lists of different lengths can be compared; the message then
            // names the first display line that differs instead of printing both lists.
            const auto differ =
                std::mismatch(starts.begin(), starts.end(), expected.begin(), expected.end());
            EXPECT_TRUE(starts == expected)
                << "width " << width << ", " << threads << " threads: display line "
                << differ.first - starts.begin() << " of " << expected.size() << " differs";
        }
    }
}

// Two-byte letters and four-byte characters beyond the plane alike: the cap counts characters
// and never cuts one.
TEST(Utf8, LineTextIsCappedAtCharactersNotBytes) {
    // The letter's bytes and those of the two characters beyond the plane differ in number, so a
    // cap that counted bytes would give different character counts.
    const struct {
        std::string character;
        std::size_t bytes;
    } cases[] = {{"ё", 2}, {"\xF0\x9F\x98\x80", 4}, {"\xF0\x90\x8C\xB0", 4}};
    for (const auto& c : cases) {
        std::string line;
        // The size check below can hold only while kMaxLineText is no more than these 5000
        // characters.
        for (int i = 0; i < 5000; ++i) {
            line += c.character;
        }
        const TextStore store = utf8Store(line, std::uint64_t{1} << 40);
        const std::string_view text = store.lineText(0);
        EXPECT_EQ(text.size(), c.bytes * TextStore::kMaxLineText) << c.bytes;
        // The size alone would also fit a text cut at the wrong places; counting the characters
        // again confirms the cap in its own unit.
        EXPECT_EQ(countChars(text.data(), 0, text.size()), TextStore::kMaxLineText) << c.bytes;
        EXPECT_EQ(std::string(text.substr(0, c.bytes)), c.character);
    }
}

} // namespace
} // namespace kvaros::document
