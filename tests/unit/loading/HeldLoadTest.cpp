// The load that reads a UTF-8 file straight into Windows-1251, and falls back to reading it
// as it is whenever that cannot stand.
#include "EncodingTestText.h"
#include "FileLoader.h"
#include "HeldRead.h"
#include "ScratchFolderTest.h"
#include "StoreHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kvaros::document {
namespace {

using test::cp1251;
using test::encodeAs;
using test::kProse;

constexpr std::uint64_t kWidth = 23;

class HeldLoadTest : public test::OneFileTest {};

// Options for a load that tries to hold UTF-8 in the code page and to wrap it at kWidth on the
// way. Without a choice, the encoding is left to detection.
LoadOptions holding(std::size_t pieceBytes, unsigned threads,
                    std::optional<Encoding> choice = std::nullopt) {
    LoadOptions options;
    options.threads = threads;
    options.pieceBytes = pieceBytes;
    Holding hold;
    // Only the address is stored, so the table that cp1251() refers to must outlive every load
    // made with these options.
    hold.toUnicode = &cp1251();
    WrapLayout layout;
    layout.advances = test::unitAdvances();
    layout.widthUnits = kWidth;
    hold.layout = layout;
    options.holdUtf8 = HoldUtf8{hold, choice};
    return options;
}

std::string textOf(const LoadResult& r) {
    return {r.text.data(), r.text.size()};
}

// Prose with every line a little different, long enough for many pieces.
std::string longProse(int copies) {
    std::string text;
    for (int i = 0; i < copies; ++i) {
        // Every third copy, from 0 on, starts with its number, some characters beyond ASCII and a
        // line end; the others add just the number and a space. Joins therefore differ, and a
        // piece put in the wrong place shows.
        text += std::to_string(i) + (i % 3 == 0 ? " Ёж — «да»…\n" : " ") + std::string(kProse);
    }
    return text;
}

TEST_F(HeldLoadTest, AUtf8FileIsReadStraightIntoTheCodePageWithItsLines) {
    const std::string text = longProse(120);
    const std::string bytes = encodeAs(text, "CP1251");
    // Wraps the converted bytes on its own, so the index made during the load is compared with a
    // wrap that never saw the UTF-8.
    const TextStore reference = test::makeStore(bytes, kWidth);
    // Both files must give the same bytes: a leading mark is dropped and not held as text.
    for (const std::string& file : {text, "\xEF\xBB\xBF" + text}) {
        // Pieces of five bytes cut through many two- and three-byte characters, while the largest
        // size tests long pieces.
        for (const std::size_t piece :
             {std::size_t{5}, std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
            for (const unsigned threads : {1U, 4U}) {
                const LoadResult r = loadRegularFile(write(file), holding(piece, threads));
                const std::string where = "pieces of " + std::to_string(piece) + ", " +
                                          std::to_string(threads) + " threads, " +
                                          (file.size() > text.size() ? "with a mark" : "no mark");
                ASSERT_EQ(r.error, LoadError::None) << where;
                // Checked before the text, because a load that fell back would give the UTF-8
                // bytes, and the comparison below would fail without saying why.
                ASSERT_EQ(r.heldFrom, Encoding::Utf8) << where;
                EXPECT_EQ(textOf(r), bytes) << where;
                ASSERT_TRUE(r.index.has_value()) << where;
                ASSERT_EQ(r.index->size(), reference.displayLineCount()) << where;
                for (std::int64_t i = 0; i < reference.displayLineCount(); ++i) {
                    ASSERT_EQ(r.index->start(i), reference.lineStart(i)) << where << ", line " << i;
                }
            }
        }
    }
}

// Prose of exactly `bytes` bytes of UTF-8.
std::string proseOf(std::size_t bytes) {
    // Each copy is longer than kProse, so two more than the quotient always reach past `bytes`,
    // and text[end] below is in range.
    std::string text = longProse(static_cast<int>(bytes / kProse.size()) + 2);
    std::size_t end = bytes;
    // Steps back while the byte at the cut is a continuation byte (10xxxxxx), so that no character
    // is split. If a three-byte character starts at bytes - 1, end moves back by one and a single
    // space fills the gap.
    while ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    text.append(bytes - end, ' ');
    return text;
}

TEST_F(HeldLoadTest, ACharacterAcrossTheEndOfAChunkIsHeldWhole) {
    // Two- and three-byte characters, and ones the blocks look up, with one to all but one of
    // their bytes before the end of the first chunk of the part.
    for (const std::string character : {"ж", "ё", "«", "—", "…", "‰", "№"}) {
        for (std::size_t before = 1; before < character.size(); ++before) {
            // The first part ends `before` bytes short of the chunk's end, so that many bytes of
            // the character fall inside the chunk and the rest after it. For "—", three bytes
            // long, the splits are 1 + 2 and 2 + 1.
            const std::string text =
                proseOf(kHeldReadChunkBytes - before) + character + proseOf(5000);
            const LoadResult r = loadRegularFile(write(text), holding(std::size_t{1} << 20, 1));
            const std::string where = character + ", " + std::to_string(before) + " before";
            ASSERT_EQ(r.heldFrom, Encoding::Utf8) << where;
            const std::string bytes = encodeAs(text, "CP1251");
            EXPECT_EQ(textOf(r), bytes) << where;
            // Its lines are those of the text in the page, start by start.
            const TextStore reference = test::makeStore(bytes, kWidth);
            ASSERT_TRUE(r.index.has_value()) << where;
            ASSERT_EQ(r.index->size(), reference.displayLineCount()) << where;
            for (std::int64_t i = 0; i < reference.displayLineCount(); ++i) {
                ASSERT_EQ(r.index->start(i), reference.lineStart(i)) << where << ", line " << i;
            }
        }
    }
}

TEST_F(HeldLoadTest, OtherFilesAreReadAsTheyAre) {
    const std::string text = longProse(400); // past the detector's sample
    // More characters beyond ASCII than there are bytes above it.
    std::string many;
    // 200 different characters of three bytes each, starting with E4 B8 80. A single-byte page has
    // only 128 values above ASCII, so they cannot all be held.
    for (char32_t c = 0x4E00; c < 0x4E00 + 200; ++c) {
        many += std::string{static_cast<char>(0xE0 | (c >> 12)),
                            static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                            static_cast<char>(0x80 | (c & 0x3F))};
    }
    std::string badInTheMiddle = text;
    // 0xD0 opens a two-byte sequence. Wherever it lands the text is malformed: it either lacks its
    // continuation byte or parts a character from its own lead byte.
    badInTheMiddle.insert(badInTheMiddle.size() / 3 + 1, "\xD0");
    // In each case the file must come back byte for byte. `tried` tells apart a hold that was
    // begun and given up from one ruled out beforehand, by detection or by a choice other than
    // UTF-8.
    const struct {
        const char* name;
        std::string file;
        std::optional<Encoding> choice;
        bool tried; // found to be UTF-8, and so tried
    } cases[] = {
        {"too many characters for a byte", text + many + "\n", std::nullopt, true},
        {"Windows-1251", encodeAs(text, "CP1251"), std::nullopt, false},
        {"a malformed sequence the sample misses", badInTheMiddle, std::nullopt, true},
        {"KOI8-R chosen by hand", text, Encoding::Koi8R, false},
        {"UTF-16 chosen by hand", text, Encoding::Utf16LE, false},
    };
    for (const auto& c : cases) {
        const LoadResult r = loadRegularFile(write(c.file), holding(4096, 4, c.choice));
        ASSERT_EQ(r.error, LoadError::None) << c.name;
        EXPECT_FALSE(r.heldFrom.has_value()) << c.name;
        EXPECT_EQ(r.heldTried, c.tried) << c.name;
        EXPECT_EQ(textOf(r), c.file) << c.name;
    }
    // UTF-8 chosen by hand is held as it is detected.
    const LoadResult chosen = loadRegularFile(write(text), holding(4096, 4, Encoding::Utf8));
    EXPECT_EQ(chosen.heldFrom, Encoding::Utf8);
    EXPECT_EQ(textOf(chosen), encodeAs(text, "CP1251"));
}

TEST_F(HeldLoadTest, AFileThatGrowsWhileHeldIsReadAgainAsItIs) {
    const std::string text = longProse(60);
    const std::string name = write(text);
    LoadOptions options = holding(1024, 4);
    std::atomic<bool> grown{false};
    options.pieceRead = [&](std::size_t piece) {
        // The exchange lets the append happen once, even if pieces are reported from several
        // threads or piece 2 is reported again when the file is read anew.
        if (piece == 2 && !grown.exchange(true)) {
            // The temporary stream closes at the end of this statement, so the new bytes are in
            // the file before the callback returns.
            std::ofstream(name, std::ios::binary | std::ios::app) << "и ещё строка\n";
        }
    };
    const LoadResult r = loadRegularFile(name, options);
    ASSERT_EQ(r.error, LoadError::None);
    EXPECT_TRUE(grown.load());
    EXPECT_FALSE(r.heldFrom.has_value());
    // The result is the whole grown file in UTF-8, with the added line and nothing left over from
    // the held attempt.
    EXPECT_EQ(textOf(r), text + "и ещё строка\n");
}

TEST_F(HeldLoadTest, AFailedOrCancelledHeldReadEndsTheLoad) {
    const std::string name = write(longProse(60));
    LoadOptions failing = holding(1024, 4);
    failing.pieceRead = [](std::size_t piece) {
        if (piece == 3) {
            // The exception takes the place of a failing read. The load must turn it into
            // ReadFailed and give no text, neither letting it escape nor falling back to a plain
            // read.
            throw std::runtime_error("the disk is gone");
        }
    };
    const LoadResult failed = loadRegularFile(name, failing);
    EXPECT_EQ(failed.error, LoadError::ReadFailed);
    EXPECT_EQ(failed.text.size(), 0u);

    LoadOptions cancelling = holding(1024, 4);
    std::atomic<bool> cancelled{false};
    // The options keep a pointer to the flag, so it must live until the load returns. It is atomic
    // because the callback may set it on one thread while others read it.
    cancelling.cancelled = &cancelled;
    cancelling.pieceRead = [&](std::size_t piece) {
        if (piece == 3) {
            cancelled = true;
        }
    };
    EXPECT_EQ(loadRegularFile(name, cancelling).error, LoadError::Cancelled);
}

} // namespace
} // namespace kvaros::document
