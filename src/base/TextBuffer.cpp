#include "TextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kvaros::document {

namespace {

// A big book in 2 MiB pages: reading it in then costs a few hundred page faults instead
// of a few hundred thousand. Only a hint; where it is refused nothing changes.
void adviseHugePages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t capacity) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (capacity >= 4 * kHuge) {
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t last = (begin + capacity) & ~(kHuge - 1);
        if (last > first) {
            ::madvise(data + (first - begin), last - first, MADV_HUGEPAGE);
        }
    }
#endif
}

} // namespace

TextBuffer::TextBuffer(std::size_t capacity) : size_(capacity) {
    if (capacity == 0) {
        return;
    }
    data_.reset(static_cast<char*>(std::malloc(capacity)));
    if (!data_) {
        throw std::bad_alloc();
    }
    adviseHugePages(data_.get(), capacity);
}

TextBuffer TextBuffer::fromBytes(const char* bytes, std::size_t size) {
    TextBuffer buffer(size);
    if (size != 0) {
        std::memcpy(buffer.data(), bytes, size);
    }
    return buffer;
}

TextBuffer TextBuffer::mapFile(int fd, std::size_t size) {
    TextBuffer buffer;
    buffer.map_ = FileMap::map(fd, size);
    if (!buffer.map_.empty()) {
        buffer.size_ = size;
    }
    return buffer;
}

void TextBuffer::truncate(std::size_t newSize) {
    size_ = std::min(size_, newSize);
}

void TextBuffer::grow(std::size_t newSize) {
    if (newSize <= size_) {
        return;
    }
    if (mapped()) {
        // A map cannot grow: the bytes move into memory of our own.
        TextBuffer own(newSize);
        std::memcpy(own.data(), data(), size_);
        *this = std::move(own);
        return;
    }
    auto* grown = static_cast<char*>(std::realloc(data_.get(), newSize));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    (void)data_.release();
    data_.reset(grown);
    size_ = newSize;
}

} // namespace kvaros::document
