// The file loader on odd files: regular files of any bytes (sparse ones of several read
// pieces among them), empty ones, folders, FIFOs, links (dangling, to a folder, to a file,
// in a loop), a character device and files under /proc. A regular file must load to exactly
// its bytes on one thread and on many, and then wrap into a store whose line count follows
// its line ends; anything else must be refused without being opened for reading. The checks
// on the name must agree with the load.
#include "FuzzInput.h"

#include <FileLoader.h>
#include <TextStore.h>
#include <Utf8.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kvaros::document::LoadError;
using kvaros::document::LoadResult;

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "loader: %s (%s)\n", what, path.c_str());
    std::abort();
}

const std::string& workDir() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                              "/kvaros-loader-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("no scratch folder", pattern);
        return pattern + "/";
    }();
    return dir;
}

void removeAll(const std::string& dir) {
    for (const char* name : {"file", "node", "link", "loop"})
        ::unlink((dir + name).c_str());
    ::rmdir((dir + "node").c_str());
}

void writeFile(const std::string& path, const std::string& bytes, std::uint64_t sparseTail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write the fixture", path);
    if (!bytes.empty() &&
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("short write", path);
    // A hole after the bytes reads back as zeros and takes the parallel pieces cheaply.
    if (sparseTail != 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size() + sparseTail)) != 0)
        fail("cannot extend the fixture", path);
    ::close(fd);
}

std::size_t countSourceLines(const char* s, std::size_t n) {
    // As the store counts: every line end closes a line, the rest is one more unless empty.
    std::size_t lines = 0;
    std::size_t i = 0;
    std::size_t lineStart = 0;
    while (i < n) {
        if (s[i] == '\r' || s[i] == '\n') {
            ++lines;
            i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
            lineStart = i;
        } else {
            ++i;
        }
    }
    return lines + (lineStart < n ? 1 : 0);
}

bool allZero(const char* p, std::size_t n) {
    static const char zeros[1 << 16] = {};
    for (std::size_t done = 0; done < n; done += sizeof zeros)
        if (std::memcmp(p + done, zeros, std::min(sizeof zeros, n - done)) != 0)
            return false;
    return true;
}

// ASCII and 127 characters from `base` on above it, with U+FFFD in the last byte: Cyrillic,
// Greek, Latin or ideographs, so that the texts drawn lack some of the table's characters
// and have others it lacks, which then take bytes of their own.
std::array<char16_t, 256> pageFrom(char16_t base) {
    std::array<char16_t, 256> p{};
    for (std::size_t b = 0; b < 256; ++b)
        p[b] = static_cast<char16_t>(b < 0x80 ? b : base + (b - 0x80));
    p[255] = 0xFFFD;
    return p;
}

// Loaded to be held in the page when it is UTF-8: held, the text shows the file's
// characters a byte each, in the page's byte where the page has the character and in the
// text's own alphabet otherwise; not held, it is the file's bytes.
void checkHeld(const std::string& path, const std::string& file, std::size_t pieceBytes,
               unsigned threads, char16_t base, std::size_t sampleBytes) {
    kvaros::document::LoadOptions options;
    options.threads = threads;
    options.pieceBytes = pieceBytes;
    const std::array<char16_t, 256> page = pageFrom(base);
    kvaros::document::Holding holding;
    holding.toUnicode = &page;
    // A sample smaller than the file leaves characters to be found in the parts.
    holding.sampleBytes = sampleBytes;
    options.holdUtf8 = kvaros::document::HoldUtf8{holding, std::nullopt};
    const LoadResult result = kvaros::document::loadRegularFile(path, options);
    if (result.error != LoadError::None)
        fail("a readable regular file was refused when it could be held", path);
    const std::string text(result.text.data(), result.text.size());
    if (!result.heldFrom) {
        if (text != file)
            fail("a file not held is not its bytes", path);
        return;
    }
    const std::array<char16_t, 256>& alphabet = result.alphabet ? *result.alphabet : page;
    for (std::size_t b = 0; b < 0x80; ++b)
        if (alphabet[b] != page[b])
            fail("the alphabet moved an ASCII character", path);
    // What the UTF-8 path would show: the clean text after a byte order mark.
    const std::size_t mark = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    kvaros::document::CharacterSet used;
    const kvaros::document::TextBuffer clean = kvaros::document::cleanUtf8(
        kvaros::document::TextBuffer::fromBytes(file.data() + mark, file.size() - mark), used, 1);
    const auto* s = reinterpret_cast<const unsigned char*>(clean.data());
    std::size_t k = 0;
    for (std::size_t i = 0; i < clean.size();) {
        const char32_t c = kvaros::document::decodeUtf8(s, i, clean.size());
        if (k >= text.size())
            fail("the held text is shorter", path);
        const auto byte = static_cast<unsigned char>(text[k]);
        if (alphabet[byte] != c)
            fail("the held text shows another character", path);
        const auto* inPage = std::find(page.begin() + 0x80, page.end(), static_cast<char16_t>(c));
        if (c >= 0x80 && inPage != page.end() && byte != inPage - page.begin())
            fail("a character of the page is not at its byte", path);
        ++k;
    }
    if (k != text.size())
        fail("the held text is of another length", path);
}

// The file is `bytes` and then `zeros` zero bytes.
void checkRegular(const std::string& path, const std::string& bytes, std::uint64_t zeros,
                  unsigned threads, char16_t base) {
    if (zeros == 0 && bytes.size() < (std::size_t{1} << 16))
        checkHeld(path, bytes, bytes.size() % 61 + 1, threads, base, bytes.size() % 5 * 24);
    LoadResult result = kvaros::document::loadRegularFile(path, threads);
    if (result.error != LoadError::None)
        fail("a readable regular file was refused", path);
    const char* got = result.text.data();
    if (result.text.size() != bytes.size() + zeros ||
        (!bytes.empty() && std::memcmp(got, bytes.data(), bytes.size()) != 0) ||
        !allZero(got + bytes.size(), zeros))
        fail("the bytes loaded are not the file's", path);
    // Wrapped endlessly wide, the store has exactly one display line a source line. Big
    // files are the store fuzzer's job: here they would only slow the loader's runs down.
    if (result.text.size() > (std::size_t{1} << 20))
        return;
    const auto expected = static_cast<std::int64_t>(
        countSourceLines(bytes.data(), bytes.size()) +
        (zeros != 0 && (bytes.empty() || bytes.back() == '\r' || bytes.back() == '\n') ? 1 : 0));
    kvaros::document::TextStore store;
    store.setThreadCount(threads);
    store.setText(std::move(result.text));
    kvaros::document::AdvanceTable adv;
    adv.units.fill(1);
    store.setLayout(adv, ~std::uint64_t{0});
    store.wrap();
    if (store.lineCount() != expected)
        fail("line count after the load", path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string& dir = workDir();
    removeAll(dir);
    const auto kind = in.ConsumeIntegralInRange<unsigned>(0, 11);
    const auto threads = in.ConsumeIntegralInRange<unsigned>(0, 4);
    constexpr char16_t kBases[] = {0x400, 0x370, 0xC0, 0x100, 0x4E00};
    const char16_t base = kBases[in.ConsumeIntegralInRange<unsigned>(0, 4)];
    // Mostly no hole or a small one; rarely one of up to 17 MiB, several of the loader's read
    // pieces, which is slow to check.
    const auto hole = in.ConsumeIntegralInRange<unsigned>(0, 255);
    const std::uint64_t sparse =
        hole == 0 ? in.ConsumeIntegralInRange<std::uint64_t>(1, 17u << 20)
                  : (hole < 8 ? in.ConsumeIntegralInRange<std::uint64_t>(1, 70000) : 0);
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const std::string file = dir + "file";
    const std::string node = dir + "node";
    const std::string link = dir + "link";

    std::string path = file;
    bool regular = false;
    switch (kind) {
    case 0: // a folder
        ::mkdir(node.c_str(), 0700);
        path = node;
        break;
    case 1: // a FIFO nobody writes to: opening it for reading would block
        ::mkfifo(node.c_str(), 0600);
        path = node;
        break;
    case 2: // a dangling link
        ::symlink((dir + "gone").c_str(), link.c_str());
        path = link;
        break;
    case 3: // a link to a folder
        ::mkdir(node.c_str(), 0700);
        ::symlink(node.c_str(), link.c_str());
        path = link;
        break;
    case 4: // links in a loop
        ::symlink((dir + "loop").c_str(), link.c_str());
        ::symlink(link.c_str(), (dir + "loop").c_str());
        path = link;
        break;
    case 5: // a character device
        path = "/dev/null";
        break;
    case 6: // files the kernel makes up as they are read; they report odd sizes
        path = bytes.size() % 3 == 0   ? "/proc/self/status"
               : bytes.size() % 3 == 1 ? "/proc/self/maps"
                                       : "/proc/cpuinfo";
        break;
    case 7: // a name that is the file's with a slash after it
        writeFile(file, bytes, 0);
        path = file + "/";
        break;
    case 8: // a link to a regular file
        writeFile(file, bytes, sparse);
        ::symlink(file.c_str(), link.c_str());
        path = link;
        regular = true;
        break;
    default:
        writeFile(file, bytes, sparse);
        regular = true;
        break;
    }

    const bool exists = kvaros::document::isExistingRegularFile(path);
    // Folders and names that lead nowhere are passed over; anything else is tried.
    const bool worth = kvaros::document::isWorthOpening(path);
    const bool expectWorth = regular || kind == 1 || kind == 5 || kind == 6;
    if (worth != expectWorth)
        fail(worth ? "a name that leads nowhere is worth opening" : "a file is passed over", path);
    if (regular) {
        if (!exists)
            fail("a regular file does not count as one", path);
        checkRegular(path, bytes, sparse, threads, base);
    } else if (kind == 6) {
        // Whatever the kernel hands out, and never a crash.
        const LoadResult result = kvaros::document::loadRegularFile(path, threads);
        if (exists && result.error != LoadError::None)
            fail("a /proc file that opens failed to load", path);
    } else {
        const LoadResult result = kvaros::document::loadRegularFile(path, threads);
        if (exists || result.error == LoadError::None || result.text.size() != 0)
            fail("something that is no regular file was loaded", path);
    }
    return 0;
}
