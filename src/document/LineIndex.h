#pragma once

#include "MappedOffsets.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace kvaros::document {

// Starts of display lines, kept compact: 32-bit offsets relative to the base of their block,
// so a line costs about four bytes while texts beyond 4 GiB still work. A block holds at most
// kBlockLines lines and is closed early when the next start would be 4 GiB or more past its
// base. The index is made of segments, one per chunk wrapped in parallel, joined without
// copying the offsets; each segment is cut to its size when joined, so an index costs what
// its lines need and is given back to the system whole when dropped.
class LineIndex {
public:
    static constexpr std::size_t kBlockLines = 4096;

    // Collects the starts of consecutive display lines, strictly increasing.
    class Builder {
    public:
        Builder() = default;
        // expectedLines only reserves room. When total is given, the lines of every closed
        // block are added to it and std::length_error is thrown once it exceeds maxLines, so
        // that a wrap running away on many threads stops early.
        explicit Builder(std::size_t expectedLines, std::atomic<std::int64_t>* total = nullptr,
                         std::int64_t maxLines = std::numeric_limits<std::int64_t>::max());

        void add(std::uint64_t start) {
            if (rel_.size() == blockEnd_ || start - base_ > kMaxRelative) [[unlikely]] {
                openBlock(start);
            }
            rel_.push_back(static_cast<std::uint32_t>(start - base_));
        }
        std::int64_t size() const { return static_cast<std::int64_t>(rel_.size()); }

        // Writes its starts over room lent by an index (see lendRoom) instead of fresh
        // memory; before the first add. giveBackRoom hands it back, whatever was written.
        void adoptRoom(MappedOffsets&& room) noexcept;
        MappedOffsets giveBackRoom() noexcept { return std::move(rel_); }
        void reserve(std::size_t lines) { rel_.reserve(lines); }
        // Gives back the room past the last start, on the worker that wrote them.
        void shrinkToFit() { rel_.shrinkToFit(); }

    private:
        friend class LineIndex;
        static constexpr std::uint64_t kMaxRelative = std::numeric_limits<std::uint32_t>::max();
        struct Block {
            std::uint64_t base;
            std::size_t first; // line number within the segment
        };
        void openBlock(std::uint64_t start);

        MappedOffsets rel_;
        std::vector<Block> blocks_;
        std::uint64_t base_ = 0;
        std::size_t blockEnd_ = 0;
        std::size_t reported_ = 0;
        std::atomic<std::int64_t>* total_ = nullptr;
        std::int64_t maxLines_ = std::numeric_limits<std::int64_t>::max();
    };

    // Joins the segments in order; each must start after the last start of the one before.
    static LineIndex join(std::vector<Builder>&& parts);
    static LineIndex join(Builder&& part);

    std::int64_t size() const { return size_; }
    // Start of line 0 <= line < size().
    std::uint64_t start(std::int64_t line) const;
    // The last line whose start is at or before offset (0 when empty).
    std::int64_t lineAt(std::uint64_t offset) const;
    std::size_t blockCount() const { return blocks_.size(); }

    // Gives the memory of the offsets back to the system, their room kept: until every line
    // is written again through Writers, the starts read as garbage. A re-wrap frees the lines
    // in force so that the new ones never stand beside them, and puts them back should it fail.
    void discard() noexcept;
    std::size_t segmentCount() const { return segments_.size(); }
    // The first line of segment s (0 <= s < segmentCount()) and, kept through discard(), its
    // start.
    std::int64_t segmentFirstLine(std::size_t s) const;
    std::uint64_t segmentFirstStart(std::size_t s) const;

    // Writes the starts of consecutive lines again, from the first line of a segment on, into
    // the room the index keeps: never asks for memory. Each line must be the one that was
    // there; the first that cannot be (past the end, or a block starting elsewhere) is
    // reported by matched().
    class Writer {
    public:
        Writer(LineIndex& index, std::size_t segment);
        void add(std::uint64_t start);
        std::int64_t nextLine() const { return next_; }
        bool matched() const { return matched_; }

    private:
        LineIndex* index_;
        std::size_t block_;
        std::int64_t next_;
        std::int64_t blockEnd_;
        bool matched_ = true;
    };
    // Lends the room of the offsets, one entry a segment, to a wrap that writes its lines
    // over them; until it is taken back the index must not be read. Throws std::bad_alloc
    // before anything is lent.
    std::vector<MappedOffsets> lendRoom();
    // Takes back what lendRoom gave, in order and each at least as large: the starts then
    // read as garbage until written again through Writers, as after discard().
    void takeBackRoom(std::vector<MappedOffsets>&& room) noexcept;

    // Bytes of offsets held, room past the last line included.
    std::size_t heldBytes() const;

private:
    struct Block {
        std::uint64_t base;
        std::int64_t first; // global line number
        std::uint32_t segment;
        std::size_t offset; // first line's place within the segment
    };
    std::size_t blockOfLine(std::int64_t line) const;
    std::int64_t blockEndLine(std::size_t block) const;

    std::size_t firstBlockOf(std::size_t segment) const;

    std::vector<MappedOffsets> segments_;
    std::vector<std::size_t> lentSizes_;
    std::vector<Block> blocks_;
    std::int64_t size_ = 0;
};

} // namespace kvaros::document
