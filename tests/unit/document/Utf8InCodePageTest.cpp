/*
 * Checks that UTF-8 text can be held in a code page with one byte for each character, and that
 * text which cannot be held so is refused as a whole. The first tests go through held(), which
 * plans, compares the planned room with its own count and then writes; the results are compared
 * with encodeAs over many part sizes, and with several threads for a long text. A later test
 * drives the Writer directly, comparing its block path with its byte path across shifted and cut
 * texts. The last one runs decodeText with a Holding and compares both the bytes and the line
 * starts with a store wrapped from the page's own bytes.
 */
#include "EncodingTestText.h"
#include "StoreHelpers.h"

#include <Alphabet.h>
#include <TextDecoding.h>
#include <Utf8InCodePage.h>
#include <Wrap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace kvaros::document {
namespace {

using test::cp1251;
using test::encodeAs;
using test::kProse;

// Both ways to refuse, no plan and a plan whose write fails, come back as nullopt, so the tests do
// not tell them apart. A wrong room count also returns nullopt, but it records a failure first, so
// it cannot pass for an expected refusal.
std::optional<std::string> held(const std::string& utf8, std::size_t partBytes,
                                unsigned threads = 1) {
    const auto plan = Utf8InCodePage::plan(utf8.data(), utf8.size(), cp1251(), threads, partBytes);
    if (!plan) {
        return std::nullopt;
    }
    // The room is counted before anything is written: a byte for each byte that starts a
    // character.
    const auto starts =
        static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char b) {
            // Continuation bytes have the form 10xxxxxx, so the mask 0xC0 leaves 0x80 for them
            // alone. "Ж" is D0 96: D0 gives 0xC0 and counts, 96 gives 0x80 and does not.
            return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
        }));
    // The last entry of partStarts() is where the output of the last part ends, which is the total
    // room.
    if (plan->partStarts().back() != starts) {
        ADD_FAILURE() << "room for " << plan->partStarts().back() << " characters of " << starts;
        return std::nullopt;
    }
    // The plan reads from utf8 by pointer, so the string has to live until the write is done; here
    // the caller's reference keeps it.
    const std::optional<TextBuffer> text = plan->write();
    if (!text) {
        return std::nullopt;
    }
    return std::string(text->data(), text->size());
}

// Plain English of at least `bytes` bytes: ASCII alone, so that every byte starts a character.
std::string english(std::size_t bytes) {
    std::string text;
    // The size is tested before each sentence, so the text may run past the size asked for by up
    // to one sentence. The running number keeps the sentences from being equal, and every fifth
    // one ends its line with CR LF.
    for (int i = 0; text.size() < bytes; ++i) {
        text += "The quick brown fox " + std::to_string(i) + " jumps over the lazy dog.";
        text += i % 5 == 4 ? "\r\n" : " ";
    }
    return text;
}

// Sizes 1 and 2 are shorter than a three-byte character, so parts begin inside characters and some
// hold nothing but continuation bytes. 16, 17 and 33 lie at or just past multiples of 16, and 4
// MiB takes each of the short texts as a single part.
const std::vector<std::size_t> kPartSizes = {1, 2, 3, 5, 16, 17, 33, 4096, std::size_t{4} << 20};

TEST(Utf8InCodePage, HoldsTheCharactersOfThePageAByteEach) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string bytes;
    };
    // The NUL case gives its lengths by hand, since a string built from the bare literal would
    // stop at the zero byte: D0 96 00 D0 96 is five bytes and becomes the three bytes C6 00 C6.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"ASCII", "plain text, 42\r\n\ttabs", "plain text, 42\r\n\ttabs"},
        {"a short word", "Привет", encodeAs("Привет", "CP1251")},
        {"prose with «», —, № and Ё", std::string(kProse), encodeAs(kProse, "CP1251")},
        {"NUL", std::string("\xD0\x96\0\xD0\x96", 5), std::string("\xC6\0\xC6", 3)},
        {"plain English past 4 KiB", english(6000), english(6000)},
    };
    // A character beyond the plane has no byte: such a text is kept as UTF-8.
    for (const std::size_t part : kPartSizes) {
        // The literal is split before "b" because a hex escape takes every hex digit that follows:
        // \x80b would be read as one number.
        EXPECT_EQ(held("a\xF0\x9F\x98\x80"
                       "b",
                       part),
                  std::nullopt)
            << "parts of " << part;
    }
    for (const Case& c : cases) {
        for (const std::size_t part : kPartSizes) {
            EXPECT_EQ(held(c.utf8, part), c.bytes) << c.name << ", parts of " << part;
        }
    }
}

TEST(Utf8InCodePage, RefusesWhatIsNotCleanOrNotInThePage) {
    const std::string cyrillic = "Съешь же ещё этих мягких французских булок";
    // Most rows put one fault next to Cyrillic that the page does hold, so the refusal can come
    // from the fault alone. In the last row the 40 bytes of B5 fill whole parts at sizes up to 16,
    // so parts with no character start at all are planned too.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Greek", cyrillic + " αβγ"},
        {"a Latin letter with a mark", "café " + cyrillic},
        {"stray continuation", cyrillic + "\x80" + cyrillic},
        {"lead without continuation", cyrillic + "\xD0"
                                                 "a"},
        {"two leads", cyrillic + "\xD0\xD0\x96"},
        {"overlong slash", "\xC0\xAF" + cyrillic},
        {"overlong three bytes", cyrillic + "\xE0\x80\xAF"},
        {"surrogate", cyrillic + "\xED\xA0\x80"},
        {"cut at the end", cyrillic + "\xD0"},
        {"cut three-byte at the end", cyrillic + "\xE2\x80"},
        {"bytes never used", cyrillic + "\xFF"},
        {"a part of continuation bytes only", std::string(40, '\xB5') + "a" + cyrillic},
    };
    for (const auto& [name, utf8] : cases) {
        for (const std::size_t part : kPartSizes) {
            EXPECT_EQ(held(utf8, part), std::nullopt) << name << ", parts of " << part;
        }
    }
}

// A long text of the page's characters in runs of every length, so that runs start and end
// at every place of a block and of a part.
std::string mixedText(std::size_t chars, unsigned seed) {
    // The order matters: the first eight entries are the Cyrillic letters that the long runs draw
    // from, so a new piece of another kind belongs after them.
    const std::vector<std::string> pieces = {"а",   "я", "Ё", "ё", "Ж", "п",  "р",
                                             "ь",   " ", "a", "Z", ".", "\n", "\r\n",
                                             "«",   "»", "—", "–", "„", "“",  "”",
                                             "…",   "•", "‰", "‹", "№", "€",  "\xC2\xA0",
                                             "Ђ",   "ў", "і", "Ї", "§", "\t", std::string(1, '\0'),
                                             "\x7F"};
    // The standard fixes the sequence of mt19937 for a given seed, so a failing offset comes up
    // again on the next run.
    std::mt19937 random(seed);
    std::string text;
    std::size_t run = 0;
    std::string piece = pieces[0];
    for (std::size_t n = 0; n < chars; ++n) {
        if (run == 0) {
            // A run is 1 to 40 pieces long. Half of the runs then have their piece replaced by one
            // of the first eight.
            run = random() % 40 + 1;
            piece = pieces[random() % pieces.size()];
            if (random() % 2 == 0) {
                piece = pieces[random() % 8]; // long runs of Cyrillic, as in prose
            }
        }
        --run;
        // One piece in four is drawn afresh without ending the run, so characters of one, two and
        // three bytes also break up the long runs.
        text += (random() % 4 == 0) ? pieces[random() % pieces.size()] : piece;
    }
    return text;
}

TEST(Utf8InCodePage, EveryPartingAndThreadCountGivesTheSameBytes) {
    const std::string utf8 = mixedText(700000, 7);
    ASSERT_GT(utf8.size(), std::size_t{1} << 20); // big enough to take the workers
    const std::string expected = encodeAs(utf8, "CP1251");
    // No piece is longer than three bytes, so the text is at most 2,100,000 bytes and the 4 MiB
    // size makes one part of it even with four threads. 4097 is odd, which moves the part edges
    // against any even block size.
    for (const std::size_t part :
         {std::size_t{1000}, std::size_t{4097}, std::size_t{65536}, std::size_t{4} << 20}) {
        for (const unsigned threads : {1U, 4U}) {
            EXPECT_EQ(held(utf8, part, threads), expected)
                << "parts of " << part << ", " << threads << " threads";
        }
    }
}

TEST(Utf8InCodePage, AFaultAnywhereIsFound) {
    const std::string utf8 = mixedText(3000, 11);
    // The step of 37 is odd, so the starting offsets go through every remainder modulo 16 and 32
    // instead of hitting the same few.
    for (std::size_t at = 0; at < utf8.size(); at += 37) {
        // Malformed, and characters the page lacks in each kind of row the blocks know.
        for (const char* fault : {"\x80", "\xCE\xB1", "\xD0", "\xE2\x80", "\xD1\xA0", "\xC2\xA1",
                                  "\xE2\x80\x80", "\xE2\x80\xB1", "\xD0\x8D"}) {
            std::string broken = utf8;
            // Just before a character, so that only the fault is wrong.
            std::size_t place = at;
            // The loop may run to the end of the text, and then the fault is appended, which tests
            // a sequence cut off by the end as well.
            while (place < broken.size() &&
                   (static_cast<unsigned char>(broken[place]) & 0xC0) == 0x80) {
                ++place;
            }
            broken.insert(place, fault);
            for (const std::size_t part : {std::size_t{16}, std::size_t{4096}}) {
                EXPECT_EQ(held(broken, part), std::nullopt)
                    << "fault " << static_cast<int>(static_cast<unsigned char>(fault[0])) << " at "
                    << place << ", parts of " << part;
            }
        }
    }
}

// The characters of utf8, clean UTF-8 of the plane, as a set.
CharacterSet charactersOf(const std::string& utf8) {
    // The length is taken from the lead byte alone and anything from E0 up counts as three bytes,
    // so a four-byte character would be misread here.
    CharacterSet set;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        // The mask strips the length bits of the lead, and each continuation byte adds six bits.
        // For "Ж", D0 96: D0 & 1F is 10 hex, shifted by six it is 400, and with 16 from the second
        // byte it gives U+0416.
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1Fu : b & 0x0Fu;
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        set.add(c);
        i += length;
    }
    return set;
}

// What a writer gives for utf8 written in two calls as two chunks of a part are: the first
// for the characters that start before cut, seeing three bytes past it (the rest of a
// character cut there), the second for the rest.
std::optional<std::string> writtenInTwo(const Utf8InCodePage::Writer& writer,
                                        const std::string& utf8, std::size_t cut) {
    // Moves the cut forward to the next character start, so a character that begins before cut
    // belongs to the first call and neither call gets half of one. With cut 0 and a text that
    // begins with a character, the first call has an empty range and the second writes everything.
    std::size_t next = cut;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) {
        ++next;
    }
    // Each character gives one byte, so the length of the UTF-8 is always room enough; the final
    // resize drops what was not used.
    std::string out(utf8.size() + 8, '\0');
    std::size_t n = 0;
    for (const auto& [from, to, seen] :
         {std::tuple{std::size_t{0}, next, std::min(cut + 3, utf8.size())},
          std::tuple{next, utf8.size(), utf8.size()}}) {
        // The second call writes from n on, where the first stopped, so a wrong count from the
        // first call shows up as a gap or an overlap in the result.
        const std::optional<std::size_t> wrote =
            writer.write(utf8.data(), from, to, seen, out.data() + n, out.size() - n);
        if (!wrote) {
            return std::nullopt;
        }
        n += *wrote;
    }
    out.resize(n);
    return out;
}

// Where two writings part: "the same", or the first byte that differs.
std::string difference(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two refusals are equal as well, so a caller that cares whether the text is held has to check
    // that separately.
    if (a == b) {
        return "the same";
    }
    if (!a || !b) {
        return a ? "only the first holds" : "only the second holds";
    }
    // The four-iterator mismatch stops at the shorter end, so when one writing is a prefix of the
    // other the position is the shorter length.
    const auto at = static_cast<std::size_t>(
        std::mismatch(a->begin(), a->end(), b->begin(), b->end()).first - a->begin());
    return "differ at " + std::to_string(at) + " of " + std::to_string(a->size()) + " and " +
           std::to_string(b->size());
}

TEST(Utf8InCodePage, TheBlocksWriteEveryCharacterOfAnAlphabetAsTheBytesDo) {
    const std::string kazakh = "Қазақ тілі — түркі тілдерінің қыпшақ тобына жатады. Әуелі "
                               "ұлттық өнер, үй, ғылым, Һ, ң, Ө, Ұ, Ү, Ғ, Қ, Ә, І. ";
    const std::string latin = "Le cœur a ses raisons: café, élève, garçon, Größe, Übermaß, "
                              "œuvre, Œdipe, Łódź, ščř, ÀÉÎÕÜ, ÿ. ";
    const std::string greek = "Ἀ λόγος, αβγδεζηθ ΑΒΓΔ ΆΈ ωψ ς. ";
    const std::string serbian = "Ђорђе, ћерка, џеп, љубав, његош, Ћ, Џ, Љ, Њ, ј, Ј. ";
    const std::string marks = "— – … № ‰ € ™ ‹› “”„ ‘’ • † ‡ → ⁂ ‱ ℃ ";
    const std::string russian = "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    const std::string all = kazakh + latin + greek + serbian + marks + russian;
    // The alphabet is made from the characters of all six texts together, so each row built from
    // them alone can be held, and a row with any other character must be refused.
    const std::optional<Alphabet> alphabet = alphabetFor(cp1251(), charactersOf(all));
    ASSERT_TRUE(alphabet.has_value());
    const auto bytes = Utf8InCodePage::bytesOf(*alphabet);
    ASSERT_TRUE(bytes);
    // Both writers share one table of bytes and differ only in the second argument, so a
    // difference in their output comes from the path taken and not from the alphabet.
    const Utf8InCodePage::Writer blocks(bytes);
    const Utf8InCodePage::Writer byteByByte(bytes, false);
    const auto repeated = [](const std::string& piece) {
        // At least 3000 bytes, so the cuts, which reach 1035 at most, fall inside the first
        // repeated stretch. The faults of the refused rows come after that stretch, and so in the
        // second of the two calls.
        std::string text;
        while (text.size() < 3000) {
            text += piece;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string utf8;
        bool holds;
    };
    // The last row is a near miss: "←" is E2 86 90 while the alphabet holds "→", E2 86 92, so only
    // the third byte tells them apart.
    const std::vector<Case> cases = {
        {"Kazakh", repeated(kazakh), true},
        {"Latin-1 and Latin Extended-A", repeated(latin + russian), true},
        {"Greek", repeated(greek), true},
        {"Serbian", repeated(serbian), true},
        {"three-byte punctuation", repeated(marks + russian), true},
        {"all of them", repeated(all), true},
        {"a stray continuation after a letter", repeated(kazakh) + "қ\x80" + repeated(greek),
         false},
        {"a lead without its continuation",
         repeated(latin) +
             "\xC3"
             "a" +
             repeated(marks),
         false},
        {"an overlong lead", repeated(kazakh) + "\xC1\xBF" + repeated(kazakh), false},
        {"a three-byte sign cut short", repeated(marks) + "\xE2\x84 " + repeated(marks), false},
        {"a letter the alphabet lacks", repeated(kazakh) + "Ա" + repeated(kazakh), false},
        {"a sign the alphabet lacks", repeated(marks) + "\xE2\x86\x90" + repeated(marks), false},
    };
    // Every place of a character against a block's edge: the text moved by 0 to 33 bytes, and
    // cut in two at every byte of a stretch.
    for (const Case& c : cases) {
        // The cuts move along with the shift, so they fall at bytes 1000, 1001 and 1002 of the
        // same text each time while its offset from the start changes. Three neighbouring cuts
        // meet every byte of a three-byte character.
        for (std::size_t shift = 0; shift < 34; ++shift) {
            const std::string utf8 = std::string(shift, 'x') + c.utf8;
            const std::optional<std::string> expected = writtenInTwo(byteByByte, utf8, 0);
            // Ties the reference to the known answer before it is used. Without this, a text that
            // both writers refuse by mistake would compare as the same and pass.
            ASSERT_EQ(expected.has_value(), c.holds) << c.name;
            for (const std::size_t cut : {std::size_t{0}, std::size_t{1000} + shift,
                                          std::size_t{1001} + shift, std::size_t{1002} + shift}) {
                EXPECT_EQ(difference(writtenInTwo(blocks, utf8, cut), expected), "the same")
                    << c.name << ", moved by " << shift << ", cut at " << cut;
            }
        }
    }
}

TEST(Utf8InCodePage, DecodingHoldsUtf8AndUtf16InTheCodePageWithTheirLines) {
    AdvanceTable advances = test::unitAdvances();
    Holding holding;
    // Holding keeps a pointer, so the page has to outlive it; cp1251() returns a reference to an
    // object that lasts beyond this call.
    holding.toUnicode = &cp1251();
    WrapLayout layout;
    layout.advances = advances;
    // With every advance one unit wide, this is 17 characters to a display line.
    layout.widthUnits = 17;
    holding.layout = layout;
    const std::string text = std::string(kProse) + mixedText(20000, 3);
    const std::string bytes = encodeAs(text, "CP1251");
    // ASCII alone is found to be Windows-1251 unless a mark says otherwise.
    const std::string plain = english(6000);
    const struct {
        const char* name;
        std::string file;
        std::string bytes;
    } files[] = {
        {"UTF-8", text, bytes},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text, bytes},
        {"UTF-16LE with a mark", "\xFF\xFE" + encodeAs(text, "UTF-16LE"), bytes},
        {"English UTF-8 with a mark", "\xEF\xBB\xBF" + plain, plain},
        {"English UTF-16BE with a mark", "\xFE\xFF" + encodeAs(plain, "UTF-16BE"), plain},
    };
    for (const auto& [name, file, inPage] : files) {
        // Wrapped from the page's bytes at the same width and with the same advances, so its line
        // starts are offsets into the very bytes that the decoded text should hold.
        const TextStore reference = test::makeStore(inPage, 17, advances);
        const DecodedText decoded =
            decodeText(TextBuffer::fromBytes(file.data(), file.size()), std::nullopt, 1, &holding);
        ASSERT_TRUE(decoded.alphabet) << name;
        EXPECT_EQ(*decoded.alphabet, cp1251()) << name;
        EXPECT_EQ(std::string(decoded.text.data(), decoded.text.size()), inPage) << name;
        // Stops the test here if there are no lines, since the checks below dereference them.
        ASSERT_TRUE(decoded.lines.has_value()) << name;
        EXPECT_EQ(decoded.lines->size(), reference.displayLineCount()) << name;
        for (std::int64_t i = 0; i < reference.displayLineCount(); ++i) {
            ASSERT_EQ(decoded.lines->start(i), reference.lineStart(i)) << name << ", line " << i;
        }
    }
    // More different characters than there are bytes keep the text in UTF-8, as it was read.
    std::string many = text;
    // 300 characters from U+4E00 on are more than the 256 values of a byte, whatever the rest of
    // the text uses. Each takes three bytes: U+4E00 gives E4 B8 80.
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        many += std::string{static_cast<char>(0xE0 | (c >> 12)),
                            static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                            static_cast<char>(0x80 | (c & 0x3F))};
    }
    // The same holding is passed as before, so it is the text alone that makes the alphabet and
    // the lines stay unset.
    const DecodedText kept =
        decodeText(TextBuffer::fromBytes(many.data(), many.size()), std::nullopt, 1, &holding);
    EXPECT_EQ(kept.encoding, Encoding::Utf8);
    EXPECT_FALSE(kept.alphabet);
    EXPECT_FALSE(kept.lines.has_value());
    EXPECT_EQ(std::string(kept.text.data(), kept.text.size()), many);
}

} // namespace
} // namespace kvaros::document
