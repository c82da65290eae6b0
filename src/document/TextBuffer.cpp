#include "TextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kvaros::document {

// new char[n] without () leaves the bytes uninitialised: read() fills them right away.
TextBuffer::TextBuffer(std::size_t capacity)
    : data_(capacity == 0 ? nullptr : new char[capacity]), size_(capacity) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A big book in 2 MiB pages: reading it in then costs a few hundred page faults instead
    // of a few hundred thousand. Only a hint; where it is refused nothing changes.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (capacity >= 4 * kHuge) {
        const auto begin = reinterpret_cast<std::uintptr_t>(data_.get());
        const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t last = (begin + capacity) & ~(kHuge - 1);
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

TextBuffer TextBuffer::fromBytes(const char* bytes, std::size_t size) {
    TextBuffer buffer(size);
    if (size != 0)
        std::memcpy(buffer.data(), bytes, size);
    return buffer;
}

void TextBuffer::truncate(std::size_t newSize) {
    size_ = std::min(size_, newSize);
}

} // namespace kvaros::document
