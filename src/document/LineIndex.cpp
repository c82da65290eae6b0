/*
 * Keeps the starts of display lines as 32-bit offsets from the bases of their blocks, and finds
 * them by line or by text offset. Builders collect starts separately; join renumbers their blocks
 * to global lines and moves the offset arrays in as segments. A lookup is a binary search over the
 * blocks followed by a step into one segment. The blocks outlive a discard or a loan of the
 * offsets, and Writers rely on them to put each start back in its old place.
 */
#include "LineIndex.h"

#include <algorithm>
#include <stdexcept>

namespace kvaros::document {

LineIndex::Builder::Builder(std::size_t expectedLines, std::atomic<std::int64_t>* total,
                            std::int64_t maxLines)
    : total_(total), maxLines_(maxLines) {
    rel_.reserve(expectedLines);
}

void LineIndex::Builder::openBlock(std::uint64_t start) {
    if (total_ != nullptr) {
        // Lines are reported a block at a time, so the shared total lags by what the open blocks
        // hold. fetch_add returns the old value, hence the second + closed: 8000 before and 4096
        // closed make 12096, which throws for a limit of 10000.
        const auto closed = static_cast<std::int64_t>(rel_.size() - reported_);
        reported_ = rel_.size();
        if (total_->fetch_add(closed, std::memory_order_relaxed) + closed > maxLines_) {
            throw std::length_error("too many display lines");
        }
    }
    // The new line is not yet in rel_, so its size is that line's number. The base is the line's
    // own start, which makes its stored offset 0.
    blocks_.push_back({start, rel_.size()});
    base_ = start;
    blockEnd_ = rel_.size() + kBlockLines;
}

LineIndex LineIndex::join(Builder&& part) {
    std::vector<Builder> parts;
    parts.push_back(std::move(part));
    return join(std::move(parts));
}

LineIndex LineIndex::join(std::vector<Builder>&& parts) {
    LineIndex index;
    std::size_t blockCount = 0;
    for (const auto& part : parts) {
        blockCount += part.blocks_.size();
    }
    index.blocks_.reserve(blockCount);
    for (auto& part : parts) {
        // A part without lines has no blocks either; dropping it gives each segment at least one
        // block, which firstBlockOf needs.
        if (part.rel_.empty()) {
            continue;
        }
        const auto segment = static_cast<std::uint32_t>(index.segments_.size());
        for (const auto& block : part.blocks_) {
            // size_ still counts only the earlier segments here. After a segment of 5000 lines,
            // the next one's first block gets first 5000 but offset 0.
            index.blocks_.push_back({block.base,
                                     index.size_ + static_cast<std::int64_t>(block.first), segment,
                                     block.first});
        }
        index.size_ += part.size();
        part.rel_.shrinkToFit();
        index.segments_.push_back(std::move(part.rel_));
    }
    return index;
}

void LineIndex::Builder::adoptRoom(MappedOffsets&& room) noexcept {
    rel_ = std::move(room);
    rel_.reuse();
}

std::vector<MappedOffsets> LineIndex::lendRoom() {
    std::vector<MappedOffsets> room;
    room.reserve(segments_.size());
    // Both allocations are made before the first move, so a failure leaves the index whole. The
    // sizes are noted because the arrays leave with them.
    lentSizes_.resize(segments_.size());
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        lentSizes_[s] = segments_[s].size();
        room.push_back(std::move(segments_[s]));
    }
    return room;
}

void LineIndex::takeBackRoom(std::vector<MappedOffsets>&& room) noexcept {
    for (std::size_t s = 0; s < segments_.size() && s < room.size(); ++s) {
        segments_[s] = std::move(room[s]);
        segments_[s].resizeWithinRoom(lentSizes_[s]);
    }
}

std::size_t LineIndex::heldBytes() const {
    std::size_t bytes = 0;
    for (const auto& segment : segments_) {
        bytes += segment.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

std::size_t LineIndex::blockOfLine(std::int64_t line) const {
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), line,
                                     [](std::int64_t l, const Block& b) { return l < b.first; });
    return static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

std::int64_t LineIndex::blockEndLine(std::size_t block) const {
    return block + 1 < blocks_.size() ? blocks_[block + 1].first : size_;
}

std::uint64_t LineIndex::start(std::int64_t line) const {
    const Block& b = blocks_[blockOfLine(line)];
    const auto at = b.offset + static_cast<std::size_t>(line - b.first);
    return b.base + segments_[b.segment][at];
}

void LineIndex::discard() noexcept {
    for (auto& segment : segments_) {
        segment.discard();
    }
}

std::size_t LineIndex::firstBlockOf(std::size_t segment) const {
    // Segment numbers never decrease along blocks_, as join appends the segments in order.
    const auto it = std::lower_bound(
        blocks_.begin(), blocks_.end(), segment,
        [](const Block& b, std::size_t s) { return b.segment < static_cast<std::uint32_t>(s); });
    return static_cast<std::size_t>(it - blocks_.begin());
}

std::int64_t LineIndex::segmentFirstLine(std::size_t s) const {
    return blocks_[firstBlockOf(s)].first;
}

std::uint64_t LineIndex::segmentFirstStart(std::size_t s) const {
    // A block's base is its first line's start.
    return blocks_[firstBlockOf(s)].base;
}

// block_ must stay declared before next_ and blockEnd_, whose initialisers read it.
LineIndex::Writer::Writer(LineIndex& index, std::size_t segment)
    : index_(&index), block_(index.firstBlockOf(segment)), next_(index.blocks_[block_].first),
      blockEnd_(index.blockEndLine(block_)) {}

void LineIndex::Writer::add(std::uint64_t start) {
    if (!matched_) {
        return;
    }
    // Writing runs on into the next block even where that starts another segment; a caller that
    // wants one segment only has to watch nextLine().
    if (next_ == blockEnd_) {
        if (next_ >= index_->size_) {
            matched_ = false;
            return;
        }
        ++block_;
        blockEnd_ = index_->blockEndLine(block_);
    }
    const Block& b = index_->blocks_[block_];
    // The first test keeps the subtraction from wrapping below zero. A block's first line must
    // meet the kept base exactly; within a block only the range is tested, so equal starts are up
    // to the caller.
    if (start < b.base || start - b.base > Builder::kMaxRelative ||
        (next_ == b.first && start != b.base)) {
        matched_ = false;
        return;
    }
    const auto at = b.offset + static_cast<std::size_t>(next_ - b.first);
    index_->segments_[b.segment].writable()[at] = static_cast<std::uint32_t>(start - b.base);
    ++next_;
}

std::int64_t LineIndex::lineAt(std::uint64_t offset) const {
    if (blocks_.empty() || offset <= blocks_.front().base) {
        return 0;
    }
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                                     [](std::uint64_t o, const Block& b) { return o < b.base; });
    const auto blockNo = static_cast<std::size_t>(it - blocks_.begin()) - 1;
    const Block& b = blocks_[blockNo];
    const std::uint32_t* first = segments_[b.segment].data() + b.offset;
    const std::uint32_t* last = first + (blockEndLine(blockNo) - b.first);
    // An offset may lie 4 GiB or more past the base, as after the last line. Cut to 32 bits, a
    // distance of 2^32 + 5 would read as 5; clamped, it finds the block's last line.
    const auto rel =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(offset - b.base, Builder::kMaxRelative));
    // The first entry is 0, so found is always past first. For entries 0, 80, 150 and a distance
    // of 100 it points at 150, and the line is the block's second.
    const std::uint32_t* found = std::upper_bound(first, last, rel);
    return b.first + (found - first) - 1;
}

} // namespace kvaros::document
