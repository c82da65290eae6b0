#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <unistd.h>

namespace kvaros::document {

// Reads [from, from + length) into dest; returns the bytes read (fewer at end of file) or -1.
inline std::int64_t readRange(int fd, char* dest, std::uint64_t from, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, dest + done, length - done, static_cast<off_t>(from + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace kvaros::document
