/*
 * Reads a UTF-8 file in parts on several threads and holds it recoded to a single-byte code page.
 * A worker reads its part with a few bytes of the next, counts the characters that start in it,
 * and learns from the shared Places where they go once the parts before it are counted. It then
 * writes them there and hands the range to the line wrap, if there is one. A failure marked in
 * Places wakes the waiting workers and makes the result empty; an exception is kept and thrown
 * again on the calling thread.
 */
#include "HeldRead.h"

#include "FileRead.h"
#include "Parallel.h"
#include "PieceWrap.h"
#include "Utf8.h"
#include "Utf8InCodePage.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kvaros::document {
namespace {

// The rest of a character that runs past its part's end.
constexpr std::size_t kOverlap = 3;

// The parts' places in the held text, known in order as the parts are counted.
class Places {
public:
    explicit Places(std::size_t parts)
        : counts_(parts, 0), counted_(parts, false), starts_(parts + 1, 0) {}

    void counted(std::size_t k, std::size_t count) {
        const std::lock_guard lock(mutex_);
        // Parts may be counted in any order, but starts are summed only over the unbroken run from
        // part 0. Counts of 10, 7 and 5 reported for parts 0, 2, 1 leave known_ at 1 until part 1
        // arrives, which moves it to 3 with starts 0, 10, 17, 22.
        counts_[k] = count;
        counted_[k] = true;
        while (known_ < counts_.size() && counted_[known_]) {
            starts_[known_ + 1] = starts_[known_] + counts_[known_];
            ++known_;
        }
        changed_.notify_all();
    }

    // Where part k starts, once every part before it is counted; nothing once the read failed.
    std::optional<std::size_t> startOf(std::size_t k) {
        std::unique_lock lock(mutex_);
        // known_ > k needs part k itself counted, so a worker must call counted(k) before it waits
        // here. With a single thread the parts must come in ascending order, or the wait would not
        // end.
        changed_.wait(lock, [&] { return known_ > k || failed_; });
        return failed_ ? std::nullopt : std::optional<std::size_t>(starts_[k]);
    }

    void fail() {
        const std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }

    bool failed() {
        const std::lock_guard lock(mutex_);
        return failed_;
    }

    // Takes no lock, so it is for use once the workers are done; the last entry stays 0 until the
    // last part is known.
    std::size_t total() const { return starts_.back(); }

private:
    std::vector<std::size_t> counts_;
    std::vector<bool> counted_;
    std::vector<std::size_t> starts_;
    std::size_t known_ = 0;
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

} // namespace

std::optional<HeldText> readHeldInCodePage(int fd, std::uint64_t size, std::uint64_t skip,
                                           const CodePageHolding& holding,
                                           const LoadOptions& options) {
    if (holding.toUnicode == nullptr || size <= skip ||
        size - skip > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    const auto bytes = Utf8InCodePage::bytesOf(*holding.toUnicode);
    if (!bytes) {
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(size - skip);
    const std::size_t part = std::max<std::size_t>(options.pieceBytes, 1);
    const std::size_t parts = (length + part - 1) / part;
    // Room for a character a byte; pages never written are never committed.
    TextBuffer held(length);
    // A layout made for another encoding is passed over, and the text is then held without being
    // wrapped.
    const WrapLayout* layout =
        holding.layout && holding.layout->encoding == holding.encoding ? &*holding.layout : nullptr;
    std::unique_ptr<PieceWrap> wrap;
    if (layout != nullptr) {
        wrap = std::make_unique<PieceWrap>(held.data(), parts, part, layout->advances,
                                           layout->widthUnits, layout->maxLines);
    }
    Places places(parts);
    std::exception_ptr error;
    std::mutex errorMutex;
    parallelFor(parts == 1 ? 1 : options.threads, parts, [&](std::size_t k) {
        if (places.failed()) {
            return;
        }
        try {
            if (options.cancelled != nullptr &&
                options.cancelled->load(std::memory_order_relaxed)) {
                places.fail(); // the caller says so
                return;
            }
            thread_local std::vector<char> scratch;
            scratch.resize(std::max(scratch.size(), part + kOverlap));
            const std::size_t from = k * part;
            const std::size_t want = std::min(part + kOverlap, length - from);
            if (readRange(fd, scratch.data(), skip + from, want) !=
                static_cast<std::int64_t>(want)) {
                places.fail(); // the file ended early: it is read again as it is
                return;
            }
            // The overlap belongs to the next part, so it is left out and the progress adds up to
            // length exactly.
            const std::size_t own = std::min(part, want);
            if (options.progress != nullptr) {
                options.progress->readBytes.fetch_add(own, std::memory_order_relaxed);
            }
            if (options.pieceRead) {
                options.pieceRead(k);
            }
            const char* s = scratch.data();
            // A character belongs to the part its first byte is in. With parts of 4 bytes and a
            // three-byte character at offset 3, part 0 ends at 6 and part 1 begins at its own byte
            // 2, which is offset 6 too.
            const std::size_t begin = k == 0 ? 0 : continuationsAt(s, 0, want);
            const std::size_t end = k + 1 == parts ? want : own + continuationsAt(s, own, want);
            const std::size_t count =
                begin < end ? Utf8InCodePage::countCharacters(s, begin, end) : 0;
            // Reported even when the count is 0, since the later parts wait for it.
            places.counted(k, count);
            const std::optional<std::size_t> at = places.startOf(k);
            if (!at) {
                return;
            }
            // The parts' ranges do not overlap, so the workers write without a lock.
            if (!Utf8InCodePage::writeCharacters(s, std::min(begin, end), end, want, *bytes,
                                                 held.data() + *at, count)) {
                places.fail();
                return;
            }
            if (wrap) {
                wrap->pieceReady(k, *at, *at + count);
            }
        } catch (...) {
            {
                const std::lock_guard lock(errorMutex);
                if (!error) {
                    error = std::current_exception();
                }
            }
            // Without this, workers waiting for this part's count would sleep forever.
            places.fail();
        }
    });
    // Looked at before failed(), which an exception sets too and which would turn it into an empty
    // result.
    if (error) {
        std::rethrow_exception(error);
    }
    if (places.failed()) {
        return std::nullopt;
    }
    HeldText result;
    // Only lowers the size; the storage stays where it is, so the pointer given to wrap still
    // holds in finish().
    held.truncate(places.total());
    if (wrap) {
        result.lines = wrap->finish(places.total());
    }
    result.text = std::move(held);
    return result;
}

} // namespace kvaros::document
