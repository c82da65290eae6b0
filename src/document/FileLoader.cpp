#include "FileLoader.h"

#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvaros::document {
namespace {

// Files below this are read on the calling thread; above it in pieces of this size, so that
// the page faults of the fresh buffer are spread over the cores too.
constexpr std::size_t kPieceBytes = std::size_t{8} << 20;

LoadError errorFromErrno(int error) {
    return (error == ENOENT || error == ENOTDIR) ? LoadError::NotFound : LoadError::OpenFailed;
}

// stat() looks at a name without opening it: a FIFO opened for reading would block, a device
// might act on the open itself.
LoadError statRegular(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errorFromErrno(errno);
    return S_ISREG(st.st_mode) ? LoadError::None : LoadError::NotRegular;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a regular file; the name could have been swapped for something else since the stat,
// so the open itself must not block and the opened file is checked again.
LoadError openRegular(const std::string& path, int& fd, std::uint64_t& size) {
    if (const LoadError e = statRegular(path); e != LoadError::None)
        return e;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errorFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return LoadError::OpenFailed;
    if (!S_ISREG(st.st_mode))
        return LoadError::NotRegular;
    size = static_cast<std::uint64_t>(st.st_size);
    return LoadError::None;
}

// Reads [from, from + length) into dest; returns the bytes read (fewer at end of file) or -1.
std::int64_t readRange(int fd, char* dest, std::uint64_t from, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, dest + done, length - done, static_cast<off_t>(from + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

} // namespace

bool isExistingRegularFile(const std::string& path) {
    return statRegular(path) == LoadError::None;
}

bool isWorthOpening(const std::string& path) {
    const bool blank = std::all_of(path.begin(), path.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 32; });
    struct stat st {};
    return !blank && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

LoadResult loadRegularFile(const std::string& path, unsigned threads) {
    LoadResult result;
    int fd = -1;
    std::uint64_t size = 0;
    result.error = openRegular(path, fd, size);
    const Fd closer(fd);
    if (result.error != LoadError::None)
        return result;
    try {
        if (size > std::numeric_limits<std::size_t>::max())
            throw std::bad_alloc();
        TextBuffer buffer(static_cast<std::size_t>(size));
        const std::size_t pieces =
            std::max<std::size_t>(1, (buffer.size() + kPieceBytes - 1) / kPieceBytes);
        std::vector<std::int64_t> got(pieces, 0);
        parallelFor(pieces == 1 ? 1 : threads, pieces, [&](std::size_t i) {
            const std::size_t from = i * kPieceBytes;
            const std::size_t length = std::min(kPieceBytes, buffer.size() - from);
            got[i] = readRange(closer.get(), buffer.data() + from, from, length);
        });
        // A file that shrank meanwhile: keep the bytes up to the first piece that fell short.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pieces; ++i) {
            if (got[i] < 0) {
                result.error = LoadError::ReadFailed;
                return result;
            }
            const auto n = static_cast<std::size_t>(got[i]);
            kept += n;
            if (n < std::min(kPieceBytes, buffer.size() - i * kPieceBytes))
                break;
        }
        // A file cut while it was read may hand back zeros for pages the cut took (a read
        // already past its size check); the size now says how much of it is still the file's.
        struct stat after {};
        if (::fstat(closer.get(), &after) == 0 && static_cast<std::uint64_t>(after.st_size) < kept)
            kept = static_cast<std::size_t>(after.st_size);
        buffer.truncate(kept);
        result.text = std::move(buffer);
    } catch (const std::bad_alloc&) {
        result.text = TextBuffer();
        result.error = LoadError::OutOfMemory;
    }
    return result;
}

} // namespace kvaros::document
