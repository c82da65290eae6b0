#include "MappedOffsets.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// Under AddressSanitizer the heap is used instead, so that a read past the end is reported;
// under ThreadSanitizer too, which does not follow pages that mremap moves and would take an
// earlier owner's writes at an address for a race.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KVAROS_OFFSETS_ON_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__linux__)
#define KVAROS_OFFSETS_ON_HEAP 1
#endif

#if !defined(KVAROS_OFFSETS_ON_HEAP)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kvaros::document {
namespace {

#if !defined(KVAROS_OFFSETS_ON_HEAP)
std::size_t pageBytes() {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t roundToPages(std::size_t bytes) {
    const std::size_t page = pageBytes();
    return (bytes + page - 1) / page * page;
}
#endif

} // namespace

MappedOffsets::MappedOffsets(MappedOffsets&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

MappedOffsets& MappedOffsets::operator=(MappedOffsets&& other) noexcept {
    if (this != &other) {
        MappedOffsets old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

MappedOffsets::~MappedOffsets() {
    resizeRoom(0);
}

void MappedOffsets::reserve(std::size_t n) {
    if (n > capacity_) {
        resizeRoom(n);
    }
}

void MappedOffsets::shrinkToFit() {
    if (size_ < capacity_) {
        resizeRoom(size_);
    }
}

#if defined(KVAROS_OFFSETS_ON_HEAP)

void MappedOffsets::discard() noexcept {
    // Heap memory stays; what was held is spoilt, so that an offset not written again shows.
    if (data_ != nullptr) {
        std::memset(data_, 0xff, size_ * sizeof(std::uint32_t));
    }
}

void MappedOffsets::reuse() noexcept {
    discard();
    size_ = 0;
}

void MappedOffsets::resizeRoom(std::size_t offsets) {
    if (offsets == 0) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
        return;
    }
    if (offsets > SIZE_MAX / sizeof(std::uint32_t))
        throw std::bad_alloc();
    void* room = std::realloc(data_, offsets * sizeof(std::uint32_t));
    if (room == nullptr)
        throw std::bad_alloc();
    data_ = static_cast<std::uint32_t*>(room);
    capacity_ = offsets;
}

#else

void MappedOffsets::discard() noexcept {
    if (data_ != nullptr) {
        // Private anonymous pages: dropped at once, read as zero, committed again when written.
        ::madvise(data_, roundToPages(capacity_ * sizeof(std::uint32_t)), MADV_DONTNEED);
    }
}

void MappedOffsets::reuse() noexcept {
    size_ = 0;
}

void MappedOffsets::resizeRoom(std::size_t offsets) {
    const std::size_t oldBytes = roundToPages(capacity_ * sizeof(std::uint32_t));
    if (offsets == 0) {
        if (data_ != nullptr) {
            ::munmap(data_, oldBytes);
        }
        data_ = nullptr;
        capacity_ = 0;
        return;
    }
    if (offsets > (SIZE_MAX - pageBytes()) / sizeof(std::uint32_t)) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = roundToPages(offsets * sizeof(std::uint32_t));
    void* room = nullptr;
    if (data_ == nullptr) {
        room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else if (bytes == oldBytes) {
        room = data_;
    } else {
        room = ::mremap(data_, oldBytes, bytes, MREMAP_MAYMOVE);
    }
    if (room == MAP_FAILED) {
        throw std::bad_alloc();
    }
    data_ = static_cast<std::uint32_t*>(room);
    capacity_ = bytes / sizeof(std::uint32_t);
}

#endif

} // namespace kvaros::document
