// The load that wraps a file piece by piece while it reads it, and reads every file to its end.
#include "BackgroundLoad.h"
#include "FileLoader.h"
#include "ScratchFolderTest.h"
#include "StoreHelpers.h"
#include "Wrap.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvaros::document {
namespace {

using test::unitAdvances;

class PieceLoadTest : public test::OneFileTest {};

// Wraps at `width` units with every byte one unit wide.
LoadOptions wrapping(std::uint64_t width, std::size_t pieceBytes, unsigned threads) {
    LoadOptions options;
    options.threads = threads;
    options.pieceBytes = pieceBytes;
    WrapLayout layout;
    layout.advances = unitAdvances();
    layout.widthUnits = width;
    // The callback ignores the text it is handed and holds its own copy of the layout, so the
    // options stay usable after this function returns.
    options.wrapFor = [layout](std::string_view) { return layout; };
    return options;
}

// Flattens the index into plain values, so that two indexes made in different ways compare by
// their line starts alone and a mismatch is printed.
std::vector<std::uint64_t> starts(const LineIndex& index) {
    std::vector<std::uint64_t> out;
    for (std::int64_t i = 0; i < index.size(); ++i) {
        out.push_back(index.start(i));
    }
    return out;
}

// The yardstick for the piecewise loads: one wrap call over the text in memory, with the same unit
// advances that wrapping() gives the loader.
std::vector<std::uint64_t> wholeWrap(const std::string& text, std::uint64_t width) {
    return starts(wrapText(text.data(), text.size(), unitAdvances(), width, 1));
}

// Copies by size, not up to a terminator, so zero bytes in the content are compared too.
std::string bytesOf(const LoadResult& r) {
    return {r.text.data(), r.text.size()};
}

// Texts whose piece boundaries, at some piece size, fall on a line start, between CR and LF,
// on a lone CR, inside long lines and in runs of empty lines.
std::vector<std::string> awkwardTexts() {
    std::vector<std::string> texts = {
        "",
        "abc",
        "abc\r\n",
        "\r\n\r\n\r",
        "\n\n\n",
        "\r\r\n\n\r",
        "ab\r\ncd\r\nef\r\ngh",
        std::string(300, 'x') + "\r\n" + std::string(40, 'y'),
        "one two three four five six seven eight nine ten eleven twelve",
    };
    // A fixed seed, and an engine whose sequence the standard lays down, so each run tries the
    // same texts and a failing text number can be tried again.
    std::mt19937 engine(18);
    for (int t = 0; t < 6; ++t) {
        const char alphabet[] = {'a', 'b', ' ', ' ', '\r', '\n', 'c', 'd'};
        std::string text(200 + 150 * static_cast<std::size_t>(t), ' ');
        for (char& c : text) {
            // The first three texts draw on all eight characters. The last three draw on the first
            // four, two letters and two spaces, so they have no line end at all and every break in
            // them is made by the width. Lengths run from 200 to 950 bytes.
            c = alphabet[engine() % (t < 3 ? 8 : 4)];
        }
        texts.push_back(text);
    }
    return texts;
}

TEST_F(PieceLoadTest, WrapsPieceByPieceExactlyAsTheWholeText) {
    const std::vector<std::string> texts = awkwardTexts();
    for (std::size_t t = 0; t < texts.size(); ++t) {
        write(texts[t]);
        // Width 3 has to cut inside words, 10 breaks mostly between them, and 1000 is wider than
        // the longest text, so there only line ends start new lines.
        for (const std::uint64_t width : {3u, 10u, 1000u}) {
            const std::vector<std::uint64_t> expected = wholeWrap(texts[t], width);
            // At 1 each CR LF pair is split between two pieces; at 4096 each text fits in a single
            // piece. The expected starts are worked out outside this loop because neither piece
            // size nor thread count may change them.
            for (const std::size_t piece : {1u, 2u, 3u, 5u, 16u, 64u, 4096u}) {
                for (const unsigned threads : {1u, 4u}) {
                    const LoadResult r = loadRegularFile(path(), wrapping(width, piece, threads));
                    ASSERT_EQ(r.error, LoadError::None);
                    ASSERT_EQ(bytesOf(r), texts[t]);
                    // Asked of the empty text too: a load that wraps gives an index even when
                    // nothing was read.
                    ASSERT_TRUE(r.index.has_value());
                    EXPECT_EQ(starts(*r.index), expected)
                        << "text " << t << " width " << width << " piece " << piece << " threads "
                        << threads;
                }
            }
        }
    }
}

// Files under /proc report a size of 0 and still have content; read() is the only way to
// their end.
// The load's lines, taken over by a store, come back whole after a re-wrap that fails: its
// pieces cut the index where a source line goes on, as no wrap of the store does.
TEST_F(PieceLoadTest, LinesTakenFromTheLoadComeBackAfterAFailedRewrap) {
    const std::vector<std::string> texts = awkwardTexts();
    for (std::size_t t = 0; t < texts.size(); ++t) {
        write(texts[t]);
        for (const std::size_t piece : {1u, 5u, 64u}) {
            LoadResult r = loadRegularFile(path(), wrapping(10, piece, 4));
            ASSERT_TRUE(r.index.has_value());
            // Copied out now, because the index itself is moved into the store below.
            const std::vector<std::uint64_t> loaded = starts(*r.index);
            TextStore store;
            store.setThreadCount(4);
            store.setText(std::move(r.text));
            // The same advances and width as the load used, so the adopted lines are true for this
            // layout.
            store.setLayout(unitAdvances(), 10);
            store.adoptLines(std::move(*r.index));
            // The limit is set to exactly the lines held now, so a wrap that needs even one more
            // must fail. Narrowing the width to 1 then makes "abc" need more than the one line it
            // had at width 10.
            store.setLineLimit(store.displayLineCount());
            store.setLayout(unitAdvances(), 1);
            // Lines of line ends only are the same at any width.
            const bool more = texts[t].find_first_not_of("\r\n") != std::string::npos;
            if (more) {
                EXPECT_THROW(store.wrap(), std::length_error) << "text " << t;
            }
            // Read back through the store after the throw: a wrap that fails halfway must not
            // leave its own lines, or a part of them, in place of the adopted ones.
            std::vector<std::uint64_t> now;
            for (std::int64_t i = 0; i < store.displayLineCount(); ++i) {
                now.push_back(store.lineStart(i));
            }
            EXPECT_EQ(now, loaded) << "text " << t << " piece " << piece;
        }
    }
}

TEST_F(PieceLoadTest, ReadsAProcFileToItsEndThoughItReportsNoSize) {
    for (const char* proc : {"/proc/version", "/proc/self/cmdline"}) {
        struct stat st {};
        ASSERT_EQ(::stat(proc, &st), 0) << proc;
        // The test proves something only while the reported size is 0; a loader that trusted that
        // size would return an empty text.
        EXPECT_EQ(st.st_size, 0) << proc << ": not the case this test is about";
        std::ifstream in(proc, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // Also keeps the size less one, used as a limit below, from wrapping round to a huge
        // number.
        ASSERT_FALSE(expected.empty()) << proc;
        const LoadResult r = loadRegularFile(proc, wrapping(20, 16, 4));
        ASSERT_EQ(r.error, LoadError::None) << proc;
        EXPECT_EQ(bytesOf(r), expected) << proc;
        ASSERT_TRUE(r.index.has_value());
        EXPECT_EQ(starts(*r.index), wholeWrap(expected, 20)) << proc;

        LoadOptions small = wrapping(20, 16, 4);
        // One byte less than the content. The reported size of 0 is within this limit, so the
        // failure can come only from counting the bytes as they are read.
        small.maxBytes = expected.size() - 1;
        EXPECT_EQ(loadRegularFile(proc, small).error, LoadError::OutOfMemory) << proc;
    }
}

// The file is changed through another descriptor after its third piece is read, on one
// thread so that the pieces come in order.
struct Change {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and must spell out
    // their bytes again. Those bytes have to match the ones added to `expected`.
    void (*change)(int fd);
    std::string expected; // the text loaded
};

TEST_F(PieceLoadTest, FileChangedWhileReadGivesWhatItHoldsAtTheEnd) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "line " + std::to_string(i) + " of the first text\r\n";
    }
    const std::string extra = "grown\r\nafter the open, and on and on";
    const Change changes[] = {
        {"grows",
         [](int fd) {
             // Must stay equal to `extra` above, which a lambda without captures cannot use.
             const std::string more = "grown\r\nafter the open, and on and on";
             ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
         },
         text + extra},
        {"grows by more than a tail read",
         [](int fd) {
             const std::string more((std::size_t{64} << 10) * 3 + 17, 'g');
             ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
         },
         text + std::string((std::size_t{64} << 10) * 3 + 17, 'g')},
        {"shrinks", [](int fd) { ASSERT_EQ(::ftruncate(fd, 100), 0); }, text.substr(0, 100)},
    };
    for (const Change& c : changes) {
        write(text);
        // With O_APPEND the added bytes go to the end of the file; without it this new descriptor
        // would write at offset 0, over the first lines.
        const int fd = ::open(path().c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        LoadOptions options = wrapping(12, 64, 1);
        options.pieceRead = [&](std::size_t piece) {
            // Pieces count from 0. Three pieces of 64 bytes are 192 bytes, so the cut to 100 takes
            // away bytes already read, and the load has to drop them again.
            if (piece == 2) {
                c.change(fd);
            }
        };
        const LoadResult r = loadRegularFile(path(), options);
        ::close(fd);
        ASSERT_EQ(r.error, LoadError::None) << c.name;
        // Compared inside EXPECT_TRUE so that a failure prints the size and not some 190 KiB of
        // text.
        EXPECT_TRUE(bytesOf(r) == c.expected) << c.name << ": " << r.text.size() << " bytes";
        ASSERT_TRUE(r.index.has_value());
        EXPECT_EQ(starts(*r.index), wholeWrap(c.expected, 12)) << c.name;

        // The first load's change is still in the file, so the first text is put back before the
        // second load.
        write(text);
        const int again = ::open(path().c_str(), O_WRONLY | O_APPEND);
        // The file as opened fits with 4 bytes to spare. The shorter growth adds 36 bytes and so
        // goes over the limit, while the file cut to 100 bytes still loads.
        options.maxBytes = text.size() + 4;
        options.pieceRead = [&](std::size_t piece) {
            if (piece == 2) {
                c.change(again);
            }
        };
        const LoadError limited = loadRegularFile(path(), options).error;
        ::close(again);
        EXPECT_EQ(limited,
                  c.expected.size() > text.size() + 4 ? LoadError::OutOfMemory : LoadError::None)
            << c.name << ": the size limit holds for the bytes past the reported size";
    }
}

TEST_F(PieceLoadTest, FailuresEndTheLoadWithNoText) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "word word word\n";
    }
    write(text);
    // Set before any load starts, and declared ahead of the cases because one of them keeps a
    // pointer to it.
    const std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        LoadOptions options;
        LoadError error;
    };
    std::vector<Case> cases;
    cases.push_back({"a piece that fails", wrapping(5, 64, 4), LoadError::ReadFailed});
    // What the hook throws must come back as an error code, not leave the load as an exception.
    // The text is 3000 bytes, so with pieces of 64 there is a piece 7.
    cases.back().options.pieceRead = [](std::size_t piece) {
        if (piece == 7) {
            throw std::runtime_error("planted");
        }
    };
    cases.push_back({"too many lines", wrapping(5, 64, 4), LoadError::TooManyLines});
    cases.back().options.wrapFor = [](std::string_view) {
        WrapLayout layout;
        layout.advances = unitAdvances();
        layout.widthUnits = 5;
        // At width 5 each "word word word" takes three lines, so the 200 source lines need about
        // 600, well over this limit.
        layout.maxLines = 399;
        return std::optional<WrapLayout>(layout);
    };
    cases.push_back({"given up", wrapping(5, 64, 4), LoadError::Cancelled});
    cases.back().options.cancelled = &cancelled;
    for (const Case& c : cases) {
        const LoadResult r = loadRegularFile(path(), c.options);
        EXPECT_EQ(r.error, c.error) << c.name;
        // No half result: whatever was read or wrapped before the failure is not handed out.
        EXPECT_TRUE(r.text.empty()) << c.name;
        EXPECT_FALSE(r.index.has_value()) << c.name;
    }
}

TEST_F(PieceLoadTest, ProgressCountsReadAndWrappedBytes) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "some words on a line\r\n";
    }
    write(text);
    for (const bool wraps : {true, false}) {
        LoadOptions options = wrapping(9, 100, 4);
        if (!wraps) {
            // An empty layout means read without wrapping: no index is made and wrappedBytes stays
            // 0, yet the fraction must still reach 1.
            options.wrapFor = [](std::string_view) { return std::optional<WrapLayout>(); };
        }
        LoadProgress progress;
        options.progress = &progress;
        std::vector<double> seen;
        std::mutex mutex;
        options.pieceRead = [&](std::size_t) {
            // With four threads the hook may run on several at once, and they share `seen`.
            const std::lock_guard lock(mutex);
            seen.push_back(progress.fraction());
        };
        const LoadResult r = loadRegularFile(path(), options);
        ASSERT_EQ(r.error, LoadError::None);
        EXPECT_EQ(r.index.has_value(), wraps);
        EXPECT_EQ(progress.expectedBytes.load(), text.size());
        EXPECT_EQ(progress.readBytes.load(), text.size());
        EXPECT_EQ(progress.wrappedBytes.load(), wraps ? text.size() : 0u);
        EXPECT_DOUBLE_EQ(progress.fraction(), 1.0);
        ASSERT_FALSE(seen.empty());
        // The lowest value is taken because threads may record theirs out of order. One below a
        // half shows that progress moves during the load and does not jump to its end.
        EXPECT_LT(*std::min_element(seen.begin(), seen.end()), 0.5) << wraps;
    }
}

TEST_F(PieceLoadTest, BackgroundLoadRunsWhileTheCallerWaits) {
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += "a line of the book\n";
    }
    write(text);
    // These three are declared before the load because its hook refers to them: locals are
    // destroyed in reverse order, so they outlive it.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    LoadOptions options = wrapping(40, 64, 2);
    options.pieceRead = [&](std::size_t piece) {
        if (piece != 3) {
            return;
        }
        std::unique_lock lock(mutex);
        // The wait tests the flag, so a release that comes before piece 3 gets here is not missed.
        changed.wait(lock, [&] { return released; });
    };
    BackgroundLoad load(path(), options);
    // Piece 3 is held back, so the load cannot be done however long this waits. EXPECT and not
    // ASSERT: a return from here would leave that piece waiting for a release that never comes.
    EXPECT_FALSE(load.waitFor(std::chrono::milliseconds(20)));
    EXPECT_GT(load.progress().readBytes.load(), 0u);
    EXPECT_LT(load.progress().fraction(), 1.0);
    {
        // The flag changes under the mutex; otherwise the notice could fall between the hook's
        // test of the flag and its sleep, and be lost.
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    const LoadResult r = load.take();
    ASSERT_EQ(r.error, LoadError::None);
    EXPECT_EQ(bytesOf(r), text);
    ASSERT_TRUE(r.index.has_value());
    EXPECT_EQ(starts(*r.index), wholeWrap(text, 40));
}

} // namespace
} // namespace kvaros::document
