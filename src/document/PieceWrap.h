#pragma once

#include "AdvanceTable.h"
#include "LineIndex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kvaros::document {

// Wraps a text piece by piece while it is still being read, pieces arriving in any order.
// Each piece's lines are wrapped as soon as it is in memory, by the thread that read it, while
// its bytes are still in that core's cache; the one source line running over a boundary
// between pieces is wrapped once every piece it touches is in. The result equals wrapText.
class PieceWrap {
public:
    // text holds `size` bytes once every piece is in; piece i is [i * pieceBytes, ...).
    PieceWrap(const char* text, std::size_t size, std::size_t pieceBytes, AdvanceTable advances,
              std::uint64_t widthUnits, std::int64_t maxLines,
              std::atomic<std::uint64_t>* wrappedBytes);
    // Pieces of any size: piece i is [pieceStarts[i], pieceStarts[i + 1]), and the last entry
    // is the text's size.
    PieceWrap(const char* text, std::vector<std::size_t> pieceStarts, AdvanceTable advances,
              std::uint64_t widthUnits, std::int64_t maxLines,
              std::atomic<std::uint64_t>* wrappedBytes);
    // Pieces whose places are known only as they come, each at most maxPieceBytes: see the
    // pieceReady and finish that take them.
    PieceWrap(const char* text, std::size_t pieces, std::size_t maxPieceBytes,
              AdvanceTable advances, std::uint64_t widthUnits, std::int64_t maxLines);

    std::size_t pieceCount() const { return pieces_.size(); }
    // The advances the pieces still to come are wrapped with. Only between pieces, with no
    // piece being wrapped, and where those done have none of the characters that change.
    void setAdvances(const AdvanceTable& advances) { advances_ = advances; }
    // Piece i is in memory. Any thread; each piece once. Throws std::length_error when the
    // lines exceed maxLines.
    void pieceReady(std::size_t i);
    // Piece i is in memory at text[from, to), where the piece before ends and the next begins.
    void pieceReady(std::size_t i, std::size_t from, std::size_t to);
    // Every piece is in: wraps the last source line and joins the whole index.
    LineIndex finish();
    // The same for a text of `size` bytes, when that is known only now.
    LineIndex finish(std::size_t size);

private:
    struct Piece {
        std::size_t from = 0; // the piece is text[from, to)
        std::size_t to = 0;
        bool done = false;
        bool anchor = false; // holds a line end that lies wholly within it
        std::size_t bodyStart = 0;
        std::size_t bodyEnd = 0;
        // The source lines in [bodyStart, bodyEnd), then those up to the next anchor's body.
        LineIndex::Builder lines;
    };
    struct Joint {
        std::size_t left;
        std::size_t right;
    };

    void findBody(std::size_t i, Piece& piece) const;
    void wrap(std::size_t from, std::size_t to, LineIndex::Builder& out);
    bool leftAnchor(std::size_t from, std::size_t& anchor) const;
    bool rightAnchor(std::size_t from, std::size_t& anchor) const;

    const char* text_;
    std::size_t size_;
    AdvanceTable advances_;
    std::uint64_t widthUnits_;
    std::int64_t maxLines_;
    std::atomic<std::uint64_t>* wrappedBytes_;
    std::atomic<std::int64_t> lines_{0};
    std::vector<Piece> pieces_;
    std::mutex mutex_; // guards `done` and the choice of the joints to wrap
};

} // namespace kvaros::document
