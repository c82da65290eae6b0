#include "FileLoader.h"

#include "EncodingDetection.h"
#include "FileRead.h"
#include "HeldRead.h"
#include "Parallel.h"
#include "PieceWrap.h"
#include "Wrap.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvaros::document {
namespace {

// What a file that reports no size, or more bytes than it reported, is read in.
constexpr std::size_t kTailReadBytes = std::size_t{64} << 10;

// Files from this size on are mapped rather than copied, where that is safe: a big text then
// costs neither the copy nor the clearing of fresh pages it would be copied into.
constexpr std::size_t kMapFromBytes = std::size_t{1} << 20;

// Thrown inside a load to end it with this error.
struct LoadFailure {
    LoadError error;
};

LoadError errorFromErrno(int error) {
    return (error == ENOENT || error == ENOTDIR) ? LoadError::NotFound : LoadError::OpenFailed;
}

// stat() looks at a name without opening it: a FIFO opened for reading would block, a device
// might act on the open itself.
LoadError statRegular(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errorFromErrno(errno);
    }
    return S_ISREG(st.st_mode) ? LoadError::None : LoadError::NotRegular;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a regular file; the name could have been swapped for something else since the stat,
// so the open itself must not block and the opened file is checked again.
LoadError openRegular(const std::string& path, int& fd, struct stat& st) {
    if (const LoadError e = statRegular(path); e != LoadError::None) {
        return e;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errorFromErrno(errno);
    }
    if (::fstat(fd, &st) != 0) {
        return LoadError::OpenFailed;
    }
    if (!S_ISREG(st.st_mode)) {
        return LoadError::NotRegular;
    }
    return LoadError::None;
}

// One load: reads the size the file reported in pieces on all cores, wrapping each piece as
// it comes when a layout is known, then reads on to the true end of the file.
class Load {
public:
    Load(int fd, std::uint64_t reported, const LoadOptions& options)
        : fd_(fd), reported_(reported), options_(options),
          piece_(std::max<std::size_t>(options.pieceBytes, 1)) {
        if (options_.progress != nullptr) {
            options_.progress->expectedBytes.store(reported);
        }
    }

    void run(LoadResult& result) {
        if (reported_ > options_.maxBytes || reported_ > std::numeric_limits<std::size_t>::max()) {
            throw LoadFailure{LoadError::OutOfMemory};
        }
        if (options_.holdUtf8 && readHeld(result)) {
            return;
        }
        if (reported_ >= kMapFromBytes) {
            buffer_ = TextBuffer::mapFile(fd_, static_cast<std::size_t>(reported_));
        }
        if (buffer_.empty()) {
            buffer_ = TextBuffer(static_cast<std::size_t>(reported_));
        }
        bool complete = true; // every piece came back whole: the file may go on
        if (!buffer_.empty()) {
            complete = readPieces();
        }
        if (complete) {
            readToEnd();
        }
        // A file cut while it was read may hand back zeros for pages the cut took (a read
        // already past its size check); the size now says how much of it is still the file's.
        // A file that reports no size at all (/proc) is taken as read.
        struct stat after {};
        if (::fstat(fd_, &after) == 0 && (reported_ > 0 || after.st_size > 0) &&
            static_cast<std::uint64_t>(after.st_size) < used_) {
            used_ = static_cast<std::size_t>(after.st_size);
            exact_ = false;
        }
        buffer_.truncate(used_);
        if (!decided_) {
            decide(buffer_.data(), std::min(buffer_.size(), piece_));
        }
        if (layout_) {
            result.layout = *layout_;
            if (exact_ && wrap_) {
                result.index = wrap_->finish();
            } else {
                result.index = wrapText(buffer_.data(), buffer_.size(), layout_->advances,
                                        layout_->widthUnits, options_.threads, layout_->maxLines);
            }
        }
        result.text = std::move(buffer_);
    }

private:
    void checkCancelled() const {
        if (options_.cancelled != nullptr && options_.cancelled->load(std::memory_order_relaxed)) {
            throw LoadFailure{LoadError::Cancelled};
        }
    }

    // A UTF-8 file read straight into the holding's code page, when it is found to be UTF-8,
    // has only the page's characters and ends where it said it would; false otherwise, with
    // nothing kept, for the file to be read as it is.
    bool readHeld(LoadResult& result) {
        const HoldUtf8& hold = *options_.holdUtf8;
        std::size_t skip = 0;
        const auto read = [this](std::size_t from, std::size_t length, char* out) {
            return readRange(fd_, out, from, length) == static_cast<std::int64_t>(length);
        };
        if (!hold.choice) {
            const DetectedEncoding found =
                detectEncoding(static_cast<std::size_t>(reported_), read);
            if (found.encoding != Encoding::Utf8) {
                return false;
            }
            skip = found.bomLength;
        } else if (*hold.choice == Encoding::Utf8) {
            char mark[3] = {};
            if (reported_ >= 3 && read(0, 3, mark) &&
                byteOrderMark(mark, 3).encoding == Encoding::Utf8) {
                skip = 3;
            }
        } else {
            return false;
        }
        std::optional<HeldBytes> held =
            holdInAlphabet({fd_, nullptr, reported_, skip}, hold.holding, options_);
        checkCancelled();
        // A file that changed its size meanwhile is read again as it is.
        struct stat after {};
        char more = 0;
        if (!held || ::fstat(fd_, &after) != 0 ||
            static_cast<std::uint64_t>(after.st_size) != reported_ ||
            readRange(fd_, &more, reported_, 1) != 0) {
            if (options_.progress != nullptr) {
                options_.progress->readBytes.store(0);
            }
            result.heldTried = true;
            return false;
        }
        result.text = std::move(held->text);
        result.heldFrom = Encoding::Utf8;
        if (held->alphabet) {
            result.alphabet = std::make_shared<const Alphabet>(*held->alphabet);
        }
        if (held->lines) {
            result.index = std::move(held->lines);
            result.layout = held->linesLayout;
        }
        return true;
    }

    void counted(std::size_t bytes) const {
        if (options_.progress != nullptr) {
            options_.progress->readBytes.fetch_add(bytes, std::memory_order_relaxed);
        }
    }

    void decide(const char* head, std::size_t n) {
        decided_ = true;
        if (options_.wrapFor) {
            layout_ = options_.wrapFor(std::string_view(n == 0 ? "" : head, n));
        }
        if (layout_ && options_.progress != nullptr) {
            options_.progress->wraps.store(true);
        }
    }

    // Reads piece i into the buffer; false when the file ended before the piece did.
    bool readPiece(std::size_t i) {
        const std::size_t from = i * piece_;
        const std::size_t length = std::min(piece_, buffer_.size() - from);
        // A mapped file is all there already.
        const std::int64_t n = buffer_.mapped()
                                   ? static_cast<std::int64_t>(length)
                                   : readRange(fd_, buffer_.data() + from, from, length);
        if (n < 0) {
            throw LoadFailure{LoadError::ReadFailed};
        }
        got_[i] = static_cast<std::size_t>(n);
        counted(got_[i]);
        if (options_.pieceRead) {
            options_.pieceRead(i);
        }
        return got_[i] == length;
    }

    // The first piece is read first: its bytes decide how the rest is wrapped.
    bool readPieces() {
        const std::size_t pieces = (buffer_.size() + piece_ - 1) / piece_;
        got_.assign(pieces, 0);
        checkCancelled();
        std::atomic<bool> shortRead{!readPiece(0)};
        decide(buffer_.data(), got_[0]);
        if (layout_ && !shortRead) {
            wrap_ = std::make_unique<PieceWrap>(buffer_.data(), buffer_.size(), piece_,
                                                layout_->advances, layout_->widthUnits,
                                                layout_->maxLines, wrappedCounter());
        }
        // Pieces are handed out in order, so the lines over a boundary are soon wrapped too.
        parallelFor(pieces == 1 ? 1 : options_.threads, pieces, [&](std::size_t i) {
            checkCancelled();
            if (i != 0 && !readPiece(i)) {
                shortRead = true;
            }
            // After a short read the text ends early and is wrapped again as a whole.
            if (wrap_ && !shortRead.load(std::memory_order_relaxed)) {
                wrap_->pieceReady(i);
            }
        });
        // A file that shrank meanwhile: keep the bytes up to the first piece that fell short.
        used_ = 0;
        for (std::size_t i = 0; i < pieces; ++i) {
            used_ += got_[i];
            if (got_[i] < std::min(piece_, buffer_.size() - i * piece_)) {
                exact_ = false;
                return false;
            }
        }
        return true;
    }

    std::atomic<std::uint64_t>* wrappedCounter() const {
        return options_.progress != nullptr ? &options_.progress->wrappedBytes : nullptr;
    }

    // Reads on from used_ to the end of the file, however far that is from the size it
    // reported. read() rather than pread(): some files under /proc cannot be read at an offset.
    void readToEnd() {
        if (used_ > 0 && ::lseek(fd_, static_cast<off_t>(used_), SEEK_SET) < 0) {
            throw LoadFailure{LoadError::ReadFailed};
        }
        const std::unique_ptr<char[]> chunk(new char[kTailReadBytes]);
        for (;;) {
            checkCancelled();
            const ssize_t n = ::read(fd_, chunk.get(), kTailReadBytes);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw LoadFailure{LoadError::ReadFailed};
            }
            if (n == 0) {
                return;
            }
            const auto got = static_cast<std::size_t>(n);
            if (got > options_.maxBytes - used_) {
                throw LoadFailure{LoadError::OutOfMemory};
            }
            if (used_ + got > buffer_.size()) {
                const std::uint64_t doubled =
                    std::max<std::uint64_t>(2 * std::uint64_t{buffer_.size()}, kTailReadBytes);
                buffer_.grow(static_cast<std::size_t>(
                    std::clamp<std::uint64_t>(doubled, used_ + got, options_.maxBytes)));
            }
            std::memcpy(buffer_.data() + used_, chunk.get(), got);
            used_ += got;
            exact_ = false;
            counted(got);
        }
    }

    int fd_;
    std::uint64_t reported_;
    const LoadOptions& options_;
    std::size_t piece_;
    TextBuffer buffer_;
    std::vector<std::size_t> got_;
    std::size_t used_ = 0;
    bool exact_ = true; // the text is the reported size, read whole: the piece wrap stands
    bool decided_ = false;
    std::optional<WrapLayout> layout_;
    std::unique_ptr<PieceWrap> wrap_;
};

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

std::optional<FileStamp> fileStamp(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileStamp{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                     static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                         st.st_mtim.tv_nsec};
}

LoadError probeRegularFile(const std::string& path, FileIdentity* identity) {
    int fd = -1;
    struct stat st {};
    const LoadError e = openRegular(path, fd, st);
    const Fd closer(fd);
    if (e == LoadError::None && identity != nullptr) {
        *identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    return e;
}

LoadResult loadRegularFile(const std::string& path, const LoadOptions& options) {
    LoadResult result;
    int fd = -1;
    struct stat st {};
    result.error = openRegular(path, fd, st);
    const Fd closer(fd);
    if (result.error != LoadError::None) {
        return result;
    }
    result.identity = {static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
    try {
        Load(closer.get(), static_cast<std::uint64_t>(st.st_size), options).run(result);
    } catch (const LoadFailure& failure) {
        result.error = failure.error;
    } catch (const std::bad_alloc&) {
        result.error = LoadError::OutOfMemory;
    } catch (const std::length_error&) {
        result.error = LoadError::TooManyLines;
    } catch (...) {
        result.error = LoadError::ReadFailed;
    }
    if (result.error != LoadError::None) {
        result.text = TextBuffer();
        result.index.reset();
    }
    return result;
}

LoadResult loadRegularFile(const std::string& path, unsigned threads) {
    LoadOptions options;
    options.threads = threads;
    return loadRegularFile(path, options);
}

} // namespace kvaros::document
