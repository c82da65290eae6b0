#include "PieceWrap.h"

#include "LineEnds.h"
#include "Wrap.h"
#include "WrapChunks.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kvaros::document {

namespace {

std::vector<std::size_t> evenStarts(std::size_t size, std::size_t pieceBytes) {
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    const std::size_t pieces = std::max<std::size_t>(1, (size + pieceBytes - 1) / pieceBytes);
    std::vector<std::size_t> starts(pieces + 1);
    for (std::size_t i = 0; i < pieces; ++i) {
        starts[i] = i * pieceBytes;
    }
    starts[pieces] = size;
    return starts;
}

} // namespace

PieceWrap::PieceWrap(const char* text, std::size_t size, std::size_t pieceBytes,
                     AdvanceTable advances, std::uint64_t widthUnits, std::int64_t maxLines,
                     std::atomic<std::uint64_t>* wrappedBytes)
    : PieceWrap(text, evenStarts(size, pieceBytes), std::move(advances), widthUnits, maxLines,
                wrappedBytes) {}

PieceWrap::PieceWrap(const char* text, std::vector<std::size_t> pieceStarts, AdvanceTable advances,
                     std::uint64_t widthUnits, std::int64_t maxLines,
                     std::atomic<std::uint64_t>* wrappedBytes)
    : text_(text), size_(pieceStarts.empty() ? 0 : pieceStarts.back()),
      advances_(std::move(advances)), widthUnits_(widthUnits), maxLines_(maxLines),
      wrappedBytes_(wrappedBytes), pieces_(pieceStarts.size() < 2 ? 1 : pieceStarts.size() - 1) {
    if (pieceStarts.size() < 2) {
        pieceStarts = {0, size_};
    }
    // Room for lines of 32 bytes, taken before the threads start: address space taken while
    // other threads fault in the pages of the text waits for them all, and they for it.
    // Pages never written are never committed.
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece& piece = pieces_[i];
        piece.from = pieceStarts[i];
        piece.to = pieceStarts[i + 1];
        piece.lines = LineIndex::Builder((piece.to - piece.from) / 32 + 4, &lines_, maxLines_);
    }
}

PieceWrap::PieceWrap(const char* text, std::size_t pieces, std::size_t maxPieceBytes,
                     AdvanceTable advances, std::uint64_t widthUnits, std::int64_t maxLines)
    : text_(text), size_(0), advances_(std::move(advances)), widthUnits_(widthUnits),
      maxLines_(maxLines), wrappedBytes_(nullptr), pieces_(std::max<std::size_t>(pieces, 1)) {
    for (Piece& piece : pieces_) {
        piece.lines = LineIndex::Builder(maxPieceBytes / 32 + 4, &lines_, maxLines_);
    }
}

// The body of a piece runs from just after its first line end to just after its last one,
// counting only line ends that lie wholly within the piece: a CR as its last byte may be
// the first half of a CR LF.
void PieceWrap::findBody(std::size_t i, Piece& piece) const {
    const std::size_t from = piece.from;
    const std::size_t to = piece.to;
    const auto whole = [&](std::size_t at) { return text_[at] == '\n' || at + 1 < to; };
    std::size_t first = from;
    if (i != 0) {
        first = findLineEnd(text_, from, to);
        if (first == to || !whole(first)) {
            return;
        }
    }
    piece.anchor = true;
    std::size_t last = findLastLineEnd(text_, first, to);
    if (last != to && !whole(last)) {
        const std::size_t before = findLastLineEnd(text_, first, last);
        last = before == last ? to : before;
    }
    if (i != 0) {
        piece.bodyStart = first + lineEndLength(text_, first, to);
    } else {
        piece.bodyStart = 0;
    }
    piece.bodyEnd = last == to ? piece.bodyStart : last + lineEndLength(text_, last, to);
    piece.bodyEnd = std::max(piece.bodyEnd, piece.bodyStart);
}

void PieceWrap::wrap(std::size_t from, std::size_t to, LineIndex::Builder& out) {
    if (to <= from) {
        return;
    }
    wrapSourceLines(text_, from, to, advances_, widthUnits_, out);
    if (wrappedBytes_ != nullptr) {
        wrappedBytes_->fetch_add(to - from, std::memory_order_relaxed);
    }
}

// The nearest anchor at or before `from`, every piece on the way being in.
bool PieceWrap::leftAnchor(std::size_t from, std::size_t& anchor) const {
    for (std::size_t k = from;; --k) {
        if (!pieces_[k].done) {
            return false;
        }
        if (pieces_[k].anchor) {
            anchor = k;
            return true;
        }
        if (k == 0) {
            return false;
        }
    }
}

// The nearest anchor at or after `from`, every piece on the way being in. The lines after
// the last anchor are the text's tail, which finish() wraps.
bool PieceWrap::rightAnchor(std::size_t from, std::size_t& anchor) const {
    for (std::size_t k = from; k < pieces_.size(); ++k) {
        if (!pieces_[k].done) {
            return false;
        }
        if (pieces_[k].anchor) {
            anchor = k;
            return true;
        }
    }
    return false;
}

void PieceWrap::pieceReady(std::size_t i, std::size_t from, std::size_t to) {
    pieces_[i].from = from;
    pieces_[i].to = to;
    pieceReady(i);
}

void PieceWrap::pieceReady(std::size_t i) {
    Piece& piece = pieces_[i];
    findBody(i, piece);
    if (piece.anchor) {
        wrap(piece.bodyStart, piece.bodyEnd, piece.lines);
    }

    // The lines between two anchors are wrapped by whichever thread brings in the last piece
    // they touch; the lock makes that choice, the wrap itself runs outside it.
    Joint joints[2];
    int count = 0;
    {
        const std::lock_guard lock(mutex_);
        piece.done = true;
        std::size_t left = 0;
        std::size_t right = 0;
        const bool hasLeft = i > 0 && leftAnchor(i - 1, left);
        const bool hasRight = rightAnchor(i + 1, right);
        if (piece.anchor) {
            if (hasLeft) {
                joints[count++] = {left, i};
            }
            if (hasRight) {
                joints[count++] = {i, right};
            }
        } else if (hasLeft && hasRight) {
            joints[count++] = {left, right};
        }
    }
    // A joint's lines follow its left anchor's body, which no one else writes any more.
    for (int j = 0; j < count; ++j) {
        wrap(pieces_[joints[j].left].bodyEnd, pieces_[joints[j].right].bodyStart,
             pieces_[joints[j].left].lines);
    }
}

LineIndex PieceWrap::finish(std::size_t size) {
    size_ = size;
    return finish();
}

LineIndex PieceWrap::finish() {
    std::size_t last = 0;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        if (pieces_[k].anchor) {
            last = k;
        }
    }
    LineIndex::Builder& tail = pieces_[last].lines;
    wrap(pieces_[last].bodyEnd, size_, tail);
    addFinalLine(text_, size_, tail);

    std::vector<LineIndex::Builder> parts;
    parts.reserve(pieces_.size());
    std::int64_t lines = 0;
    for (Piece& piece : pieces_) {
        lines += piece.lines.size();
        parts.push_back(std::move(piece.lines));
    }
    if (lines > maxLines_) {
        throw std::length_error("too many display lines");
    }
    return LineIndex::join(std::move(parts));
}

} // namespace kvaros::document
