#pragma once

#include <cstddef>
#include <cstdint>

namespace kvaros::document {

// A growing array of 32-bit offsets in memory taken straight from the kernel, not from the
// heap. An index of a hundred million lines is given back whole the moment it is dropped
// (malloc keeps freed blocks of a few MiB in its arenas), and growing it moves page tables
// instead of copying, so a wrap never holds a segment twice.
class MappedOffsets {
public:
    MappedOffsets() = default;
    MappedOffsets(const MappedOffsets&) = delete;
    MappedOffsets& operator=(const MappedOffsets&) = delete;
    MappedOffsets(MappedOffsets&& other) noexcept;
    MappedOffsets& operator=(MappedOffsets&& other) noexcept;
    ~MappedOffsets();

    // Room for at least n offsets; throws std::bad_alloc.
    void reserve(std::size_t n);
    void push_back(std::uint32_t value) {
        if (size_ == capacity_) [[unlikely]] {
            reserve(capacity_ < 1024 ? 1024 : capacity_ * 2);
        }
        data_[size_++] = value;
    }
    // Gives the room past the last offset back.
    void shrinkToFit();
    // Gives the memory of the offsets back to the system but keeps their room and size: they
    // read as garbage until written again through writable(), which then asks for no memory.
    void discard() noexcept;
    // Empties the array but keeps its room and the memory behind it, so that offsets written
    // next land on pages already there instead of fresh ones that fault in one by one.
    void reuse() noexcept;
    // Sets the size back to n <= capacity(), what is there unchanged.
    void resizeWithinRoom(std::size_t n) noexcept { size_ = n < capacity_ ? n : capacity_; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    const std::uint32_t* data() const { return data_; }
    std::uint32_t* writable() { return data_; }
    std::uint32_t operator[](std::size_t i) const { return data_[i]; }

private:
    void resizeRoom(std::size_t offsets);

    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace kvaros::document
