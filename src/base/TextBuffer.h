#pragma once

#include "FileMap.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace kvaros::document {

// The bytes of one loaded file. Storage is left uninitialised on purpose: a book of a
// gigabyte is filled by read() right away, and zeroing it first would touch every page twice.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::size_t capacity); // throws std::bad_alloc
    static TextBuffer fromBytes(const char* bytes, std::size_t size);
    // The `size` bytes of the file open on fd, mapped as FileMap does; empty when they cannot be.
    static TextBuffer mapFile(int fd, std::size_t size);

    char* data() { return map_.empty() ? data_.get() : map_.data(); }
    const char* data() const { return map_.empty() ? data_.get() : map_.data(); }
    bool mapped() const { return !map_.empty(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Keeps only the first newSize bytes (a file that shrank while it was read).
    void truncate(std::size_t newSize);
    // Makes room for newSize bytes, keeping the ones there; the new ones are uninitialised.
    // Throws std::bad_alloc, and then leaves the buffer as it was.
    void grow(std::size_t newSize);

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    // malloc'ed, so that growing a big buffer can move its pages instead of copying them.
    std::unique_ptr<char, Free> data_;
    FileMap map_; // instead of data_, when mapped
    std::size_t size_ = 0;
};

} // namespace kvaros::document
