#pragma once

#include "AdvanceTable.h"
#include "Alphabet.h"
#include "Encoding.h"
#include "LineIndex.h"
#include "TextBuffer.h"
#include "WrapSettings.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

// What a load is asked and what it gives: the types the reader, the held read, the decoding
// and their callers share.

namespace kvaros::document {

enum class LoadError {
    None,
    NotFound,     // no such file (or a dangling link)
    NotRegular,   // a folder, FIFO, device or socket: never opened for reading
    OpenFailed,   // access denied or gone
    ReadFailed,   // an I/O error while reading
    OutOfMemory,  // the file does not fit in memory, or is larger than the load allows
    TooManyLines, // the wrap gave more display lines than the load allows
    Cancelled,    // given up by the caller before it ended
};

// What a load wraps the text for while it reads it: the layout of the store it goes to.
struct WrapLayout {
    Encoding encoding = Encoding::Windows1251; // the code page the advances measure
    AdvanceTable advances{};
    std::uint64_t widthUnits = 0;
    std::int64_t maxLines = kMaxDisplayLines;
};

// How a UTF-8 or UTF-16 text is held a byte a character: in an alphabet that starts from the
// table of a code page (`encoding`, its table `toUnicode`), where each character of the text
// the table lacks takes a byte whose character the text does not use. The layout is the page's,
// which the lines are made for as the text is written, when the text has every character of it.
struct Holding {
    Encoding encoding = Encoding::Windows1251;
    const Alphabet* toUnicode = nullptr;
    std::optional<WrapLayout> layout;
    // The advances of an alphabet of the text's own in the layout's font, so that its lines
    // can still be made as it is written; without it such a text is wrapped afterwards.
    std::function<AdvanceTable(const Alphabet&)> advancesOf;
    // How much of the text's start is looked at to guess the characters the table lacks (a
    // quarter of it at a quarter, the half, three quarters and the end); 0 guesses none.
    std::size_t sampleBytes = std::size_t{64} << 10;

    // The layout, when it is one for the page's text; null otherwise.
    const WrapLayout* pageLayout() const {
        return layout && layout->encoding == encoding ? &*layout : nullptr;
    }
};

// A file the load reads straight into the holding's table, a byte a character, when it is UTF-8
// (chosen so, or found so as decodeText finds it) and the table has every character of it:
// the read bytes are then never kept. Any other file is read as it is.
struct HoldUtf8 {
    Holding holding;
    std::optional<Encoding> choice;
};

// How far a load has come; written by the load's threads, read by anyone.
struct LoadProgress {
    std::atomic<std::uint64_t> expectedBytes{0}; // the size the file reported at open
    std::atomic<std::uint64_t> readBytes{0};
    std::atomic<std::uint64_t> wrappedBytes{0};
    std::atomic<bool> wraps{false}; // whether the pieces are wrapped as they come

    // The part done, from 0 to 1; negative while the size is not known.
    double fraction() const;
};

struct LoadOptions {
    unsigned threads = 0; // 0: one per core
    // The most bytes a text may have, whatever size the file reports.
    std::uint64_t maxBytes = std::numeric_limits<std::size_t>::max();
    // Files are read in pieces of this size, each wrapped as soon as it is in memory.
    std::size_t pieceBytes = std::size_t{2} << 20;
    // Decides, from the file's first bytes (its first piece, or all of a smaller file), how the
    // text is wrapped while the rest is read. This is where the text's encoding is known:
    // a layout wraps the bytes as read; nothing leaves the text unwrapped, for a caller that
    // must change the bytes (transcode them) before they can be wrapped.
    std::function<std::optional<WrapLayout>(std::string_view head)> wrapFor;
    LoadProgress* progress = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
    // Where a UTF-8 file is read straight into a code page; nothing reads every file as it is.
    std::optional<HoldUtf8> holdUtf8;
    // Called on a reading thread after piece i is read, before it is wrapped. A test seam: it
    // may slow the load down, change the file or throw, which fails the load as a read error.
    std::function<void(std::size_t piece)> pieceRead;
};

// Which file a name led to: two names name the same file when these agree.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct LoadResult {
    // The file's bytes; or, when heldFrom is set, its text held in holdUtf8's table.
    TextBuffer text;
    std::optional<Encoding> heldFrom;
    // The held text's own alphabet; null when it is the holding's table.
    SharedAlphabet alphabet;
    // The file was found to be UTF-8 but could not be held: the bytes are as read.
    bool heldTried = false;
    // The display lines of the text for `layout`, when the load was asked to wrap it.
    std::optional<LineIndex> index;
    WrapLayout layout{};
    FileIdentity identity{};
    LoadError error = LoadError::None;
};

// What tells whether a file still has the bytes it had: which file it is, its size and the
// time it was last written.
struct FileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t writtenNs = 0;
    bool operator==(const FileStamp&) const = default;
};

} // namespace kvaros::document
