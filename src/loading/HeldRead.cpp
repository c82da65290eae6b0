#include "HeldRead.h"

#include "Shaping.h"

#include "FileRead.h"
#include "Parallel.h"
#include "PieceWrap.h"
#include "Utf8.h"
#include "Utf8InCodePage.h"
#include "Utf8Step.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace kvaros::document {
namespace {

// The rest of a character that runs past its part's end.
constexpr std::size_t kOverlap = 3;
constexpr std::size_t kChunk = kHeldReadChunkBytes;

// The parts' places in the held text, known in order as the parts are counted.
class Places {
public:
    explicit Places(std::size_t parts)
        : counts_(parts, 0), counted_(parts, false), starts_(parts + 1, 0) {}

    void counted(std::size_t k, std::size_t count) {
        const std::lock_guard lock(mutex_);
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

    // Whether part k's place is known.
    bool known(std::size_t k) {
        const std::lock_guard lock(mutex_);
        return known_ > k;
    }

    std::size_t total() const { return starts_.back(); }
    // Where part k starts, once every part is counted.
    std::size_t start(std::size_t k) const { return starts_[k]; }

private:
    std::vector<std::size_t> counts_;
    std::vector<bool> counted_;
    std::vector<std::size_t> starts_;
    std::size_t known_ = 0;
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A worker's buffer, taken from the system and given back whole: the allocator would keep
// buffers this big once they are freed, and a load is to leave nothing behind.
class Scratch {
public:
    explicit Scratch(std::size_t bytes) : bytes_(bytes) {
        data_ = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data_ == MAP_FAILED) {
            throw std::bad_alloc();
        }
    }
    ~Scratch() { ::munmap(data_, bytes_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    Scratch(Scratch&&) = delete;
    Scratch& operator=(Scratch&&) = delete;

    char* data() const { return static_cast<char*>(data_); }

private:
    std::size_t bytes_;
    void* data_;
};

// What a part with characters the table lacks holds: those characters, and the table's bytes
// of the others.
struct Lacking {
    CharacterSet characters;
    std::array<bool, 256> used{};
};

// The characters that start in utf8[begin, end) (the last may end before size) counted, those
// the table (bytes) lacks added to lacking and the table's bytes of the others marked used.
// Read leniently: whether the text is clean UTF-8 the write that follows finds out.
std::size_t countLacking(const char* utf8, std::size_t begin, std::size_t end, std::size_t size,
                         const std::uint16_t* bytes, Lacking& lacking) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t i = begin;
    while (i < end) {
        const unsigned b = s[i];
        if (b < 0x80) {
            while (i + 8 <= end && utf8::asciiWord(s, i)) {
                i += 8;
            }
            while (i < end && s[i] < 0x80) {
                lacking.used[s[i]] = true;
                ++i;
            }
            continue;
        }
        char32_t c = kReplacement;
        std::size_t length = 1;
        if (b >= 0xC0 && b < 0xE0 && i + 1 < size) {
            c = (char32_t{b & 0x1Fu} << 6) | (s[i + 1] & 0x3Fu);
            length = 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < size) {
            c = (char32_t{b & 0x0Fu} << 12) | (char32_t{s[i + 1] & 0x3Fu} << 6) |
                (s[i + 2] & 0x3Fu);
            length = 3;
        } else if (b >= 0xF0) {
            c = 0x10000; // beyond the plane: the text is not held
            length = 4;
        }
        const std::uint16_t byte = c < 0x10000 ? bytes[c] : Utf8InCodePage::kAbsent;
        if (byte == Utf8InCodePage::kAbsent) {
            lacking.characters.add(c);
        } else {
            lacking.used[byte] = true;
        }
        i += length;
    }
    return Utf8InCodePage::countCharacters(utf8, begin, end);
}

// How likely a text is to use a table's character: the bytes of the rarest are given away
// first, so that the rest of a text seldom needs back a byte its sample did not use.
int commonness(char16_t c) {
    if ((c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451) {
        return 2; // Russian letters
    }
    constexpr char16_t kMarks[] = {0xAB,   0xBB,   0x2014, 0x2013, 0x2026, 0x201C, 0x201D, 0x2018,
                                   0x2019, 0x201E, 0x2116, 0xA0,   0xB7,   0xA7,   0xB0};
    return std::find(std::begin(kMarks), std::end(kMarks), c) != std::end(kMarks) ? 1 : 0;
}

// The table with each lacking character given a byte above ASCII whose character the text
// does not use, the rarest first; nothing when there are not enough.
std::optional<Alphabet> alphabetOfLacking(const Alphabet& table, const CharacterSet& lacking,
                                          const std::array<bool, 256>& used) {
    if (holdsShapedCharacters(lacking)) {
        return std::nullopt;
    }
    std::vector<std::size_t> free;
    for (int rank = 0; rank <= 2; ++rank) {
        for (std::size_t b = 0x80; b < 256; ++b) {
            if (!used[b] && commonness(table[b]) == rank) {
                free.push_back(b);
            }
        }
    }
    Alphabet alphabet = table;
    std::size_t next = 0;
    for (std::size_t word = 0; word < lacking.bits.size(); ++word) {
        for (std::uint64_t bits = lacking.bits[word]; bits != 0; bits &= bits - 1) {
            if (next == free.size()) {
                return std::nullopt;
            }
            alphabet[free[next++]] =
                static_cast<char16_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
    return alphabet;
}

// The letter of the other case, for the scripts a Russian book quotes from (Latin, Greek,
// Cyrillic); c itself where it has none here. A sample that has é and not É guesses both.
char32_t otherCase(char32_t c) {
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return c - 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
        (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        return c ^ 1;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE)) {
        return (c & 1) != 0 ? c + 1 : c - 1;
    }
    return c;
}

// Which bytes text[from, to) has.
void markUsed(const char* text, std::size_t from, std::size_t to, std::array<bool, 256>& used) {
    // Four tables, so that a run of one byte does not wait on its own stores.
    std::array<std::array<bool, 256>, 4> seen{};
    std::size_t i = from;
    for (; i + 4 <= to; i += 4) {
        seen[0][static_cast<unsigned char>(text[i])] = true;
        seen[1][static_cast<unsigned char>(text[i + 1])] = true;
        seen[2][static_cast<unsigned char>(text[i + 2])] = true;
        seen[3][static_cast<unsigned char>(text[i + 3])] = true;
    }
    for (; i < to; ++i) {
        seen[0][static_cast<unsigned char>(text[i])] = true;
    }
    for (std::size_t b = 0; b < 256; ++b) {
        used[b] = used[b] || seen[0][b] || seen[1][b] || seen[2][b] || seen[3][b];
    }
}

// The table with the characters a sample of the text (its start, and slices at a quarter,
// the half, three quarters and the end) has and the table lacks put at bytes above ASCII the
// sample does not use; the table itself when there are none, or too many.
Alphabet guessAlphabet(const HeldSource& source, std::size_t length, const Alphabet& table,
                       std::size_t sampleBytes) {
    const std::size_t kHead = sampleBytes;
    const std::size_t kSlice = sampleBytes / 4;
    const auto bytes = Utf8InCodePage::bytesOf(table);
    if (!bytes || sampleBytes == 0) {
        return table;
    }
    Lacking sample;
    std::vector<char> buffer(kHead);
    const std::size_t at[] = {0, length / 4, length / 2, length / 4 * 3,
                              length - std::min(length, kSlice)};
    for (const std::size_t from : at) {
        const std::size_t want = std::min(from == 0 ? kHead : kSlice, length - from);
        const char* s = buffer.data();
        if (source.bytes != nullptr) {
            s = source.bytes + source.skip + from;
        } else if (readRange(source.fd, buffer.data(), source.skip + from, want) !=
                   static_cast<std::int64_t>(want)) {
            return table;
        }
        // Whole characters only: a slice's first may have begun before it, its last run past.
        const std::size_t begin = continuationsAt(s, 0, want);
        const std::size_t end = want < 4 || from + want == length ? want : want - 4;
        if (begin < end) {
            countLacking(s, begin, end, want, bytes->data(), sample);
        }
    }
    const std::size_t found = characterCount(sample.characters);
    if (found == 0) {
        return table;
    }
    // With their kin of the other case, while that leaves room for what the rest may add.
    CharacterSet guessed = sample.characters;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (sample.characters.has(c) && bytes->at(otherCase(c)) == Utf8InCodePage::kAbsent) {
            guessed.add(otherCase(c));
        }
    }
    if (characterCount(guessed) > 64) {
        guessed = sample.characters;
    }
    return alphabetOfLacking(table, guessed, sample.used).value_or(table);
}

} // namespace

std::optional<HeldBytes> holdInAlphabet(const HeldSource& source, const Holding& holding,
                                        const LoadOptions& options) {
    const std::uint64_t size = source.size;
    const std::uint64_t skip = source.skip;
    // An empty file is read as it is; an empty text in memory is held as any other.
    const bool inMemory = source.bytes != nullptr;
    if (holding.toUnicode == nullptr || size < skip || (size == skip && !inMemory) ||
        size - skip > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(size - skip);
    // The alphabet the parts are written in: the table, with the characters a sample of the
    // text has and the table lacks at bytes the sample does not use, so that a book of such
    // characters is written in one pass. What the rest of the text adds comes after.
    const Alphabet start = guessAlphabet(source, length, *holding.toUnicode, holding.sampleBytes);
    const auto bytes = Utf8InCodePage::bytesOf(start);
    if (!bytes) {
        return std::nullopt;
    }
    const std::size_t part = std::max<std::size_t>(options.pieceBytes, 1);
    const std::size_t parts = std::max<std::size_t>((length + part - 1) / part, 1);
    // Room for a character a byte; pages never written are never committed.
    TextBuffer held(length);
    std::optional<WrapLayout> startLayout;
    if (const WrapLayout* pageLayout = holding.pageLayout()) {
        startLayout = *pageLayout;
        if (start != *holding.toUnicode) {
            if (holding.advancesOf) {
                startLayout->advances = holding.advancesOf(start);
            } else {
                startLayout.reset();
            }
        }
    }
    const WrapLayout* layout = startLayout ? &*startLayout : nullptr;
    std::unique_ptr<PieceWrap> wrap;
    if (layout != nullptr) {
        wrap = std::make_unique<PieceWrap>(held.data(), parts, part, layout->advances,
                                           layout->widthUnits, layout->maxLines);
    }
    Places places(parts);
    const Utf8InCodePage::Writer writer(bytes);
    // The parts with characters the table lacks, each touched by its own worker only.
    std::vector<std::unique_ptr<Lacking>> lacking(parts);
    // What the text lacks so far, to give up as soon as it is more than the bytes above ASCII.
    struct {
        std::mutex mutex;
        CharacterSet characters;
        bool add(const CharacterSet& more) {
            const std::lock_guard lock(mutex);
            characters.merge(more);
            std::size_t n = 0;
            for (const std::uint64_t word : characters.bits) {
                n += static_cast<std::size_t>(std::popcount(word));
            }
            return n <= 128;
        }
    } shared;
    // Reads part k a chunk at a time and writes its characters to `into`, which has room for
    // part + kOverlap; how many, or nothing where the part cannot be held. A part with
    // characters the table lacks is only counted, the first time, and noted in `lacking`.
    const auto writePart = [&](std::size_t k, char* chunk, char* into,
                               const Utf8InCodePage::Writer& with,
                               bool first) -> std::optional<std::size_t> {
        const std::size_t partBegin = k * part;
        const std::size_t partEnd = std::min(partBegin + part, length);
        std::size_t count = 0;
        bool counting = false;
        for (std::size_t from = partBegin; from < partEnd; from += kChunk) {
            const std::size_t own = std::min(kChunk, partEnd - from);
            const std::size_t want = std::min(own + kOverlap, length - from);
            const char* s = chunk;
            if (inMemory) {
                s = source.bytes + skip + from;
            } else if (readRange(source.fd, chunk, skip + from, want) !=
                       static_cast<std::int64_t>(want)) {
                return std::nullopt; // the file ended early: it is read again as it is
            }
            if (options.progress != nullptr && first) {
                options.progress->readBytes.fetch_add(own, std::memory_order_relaxed);
            }
            // The characters that start in this chunk's own bytes.
            const std::size_t begin = std::min(from == 0 ? 0 : continuationsAt(s, 0, want),
                                               own + continuationsAt(s, own, want));
            const std::size_t end = own + continuationsAt(s, own, want);
            std::optional<std::size_t> n;
            if (!counting) {
                n = with.write(s, begin, end, want, into + count, part + kOverlap - count);
            }
            if (!n && first) {
                if (!counting) {
                    // Counted again from the part's start, noting what the table lacks.
                    counting = true;
                    lacking[k] = std::make_unique<Lacking>();
                    count = 0;
                    from = partBegin - kChunk;
                    continue;
                }
                n = countLacking(s, begin, end, want, bytes->data(), *lacking[k]);
                if (!shared.add(lacking[k]->characters)) {
                    return std::nullopt; // more than the bytes above ASCII can take
                }
            }
            if (!n) {
                return std::nullopt;
            }
            count += *n;
        }
        if (options.pieceRead && first) {
            options.pieceRead(k);
        }
        return count;
    };
    // Copies a counted part to its place and wraps it there, once its place is known.
    const auto place = [&](std::size_t k, const char* text, std::size_t count) {
        const std::optional<std::size_t> at = places.startOf(k);
        if (!at) {
            return;
        }
        if (lacking[k]) {
            return; // written and wrapped once the alphabet is known
        }
        if (count > 0) {
            std::memcpy(held.data() + *at, text, count);
        }
        if (wrap) {
            wrap->pieceReady(k, *at, *at + count);
        }
    };
    std::atomic<std::size_t> nextPart{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    const std::size_t workers =
        parts == 1 ? 1 : std::min<std::size_t>(resolveThreadCount(options.threads), parts);
    parallelFor(static_cast<unsigned>(workers), workers, [&](std::size_t) {
        try {
            // A part whose place is not known yet waits in one buffer while the worker writes
            // the next in the other: a worker held up on one part does not hold up the rest.
            const Scratch chunk(kChunk + kOverlap);
            const Scratch buffers[2] = {Scratch(part + kOverlap), Scratch(part + kOverlap)};
            std::size_t current = 0;
            struct Waiting {
                bool is = false;
                std::size_t part = 0;
                std::size_t count = 0;
                const char* text = nullptr;
            } waiting;
            while (!places.failed()) {
                const std::size_t k = nextPart.fetch_add(1, std::memory_order_relaxed);
                if (k >= parts) {
                    break;
                }
                if (options.cancelled != nullptr &&
                    options.cancelled->load(std::memory_order_relaxed)) {
                    places.fail(); // the caller says so
                    break;
                }
                char* into = buffers[current].data();
                const std::optional<std::size_t> count =
                    writePart(k, chunk.data(), into, writer, true);
                if (!count) {
                    places.fail();
                    break;
                }
                places.counted(k, *count);
                if (waiting.is) {
                    place(waiting.part, waiting.text, waiting.count);
                    waiting.is = false;
                }
                if (places.known(k)) {
                    place(k, into, *count);
                } else {
                    waiting = Waiting{true, k, *count, into};
                    current ^= 1;
                }
            }
            if (waiting.is) {
                place(waiting.part, waiting.text, waiting.count);
            }
        } catch (...) {
            {
                const std::lock_guard lock(errorMutex);
                if (!error) {
                    error = std::current_exception();
                }
            }
            places.fail();
        }
    });
    if (error) {
        std::rethrow_exception(error);
    }
    if (places.failed()) {
        return std::nullopt;
    }
    HeldBytes result;
    if (layout != nullptr) {
        result.linesLayout = *layout;
    }
    std::vector<std::size_t> again;
    for (std::size_t k = 0; k < parts; ++k) {
        if (lacking[k]) {
            again.push_back(k);
        }
    }
    if (!again.empty()) {
        // The bytes the text uses: those of the parts written, and those the others noted.
        CharacterSet missing;
        std::vector<std::array<bool, 256>> usedBy(parts);
        parallelFor(static_cast<unsigned>(workers), parts, [&](std::size_t k) {
            if (lacking[k]) {
                usedBy[k] = lacking[k]->used;
                return;
            }
            markUsed(held.data(), places.start(k), places.start(k + 1), usedBy[k]);
        });
        std::array<bool, 256> used{};
        for (std::size_t k = 0; k < parts; ++k) {
            for (std::size_t b = 0; b < 256; ++b) {
                used[b] = used[b] || usedBy[k][b];
            }
            if (lacking[k]) {
                missing.merge(lacking[k]->characters);
            }
        }
        result.alphabet = alphabetOfLacking(start, missing, used);
        if (!result.alphabet) {
            return std::nullopt;
        }
        // The parts written so far have none of the characters whose bytes change, so their
        // lines stand; the rest are wrapped with the alphabet's own advances.
        if (wrap && holding.advancesOf) {
            result.linesLayout.advances = holding.advancesOf(*result.alphabet);
            wrap->setAdvances(result.linesLayout.advances);
        } else {
            wrap.reset();
        }
        const Utf8InCodePage::Writer own(Utf8InCodePage::bytesOf(*result.alphabet));
        std::atomic<bool> failed{false};
        parallelFor(static_cast<unsigned>(std::min(workers, again.size())), again.size(),
                    [&](std::size_t j) {
                        const std::size_t k = again[j];
                        const Scratch chunk(kChunk + kOverlap);
                        const Scratch into(part + kOverlap);
                        const std::optional<std::size_t> count =
                            writePart(k, chunk.data(), into.data(), own, false);
                        const std::size_t at = places.start(k);
                        if (count != places.start(k + 1) - at) {
                            failed.store(true);
                            return;
                        }
                        std::memcpy(held.data() + at, into.data(), *count);
                        if (wrap) {
                            wrap->pieceReady(k, at, at + *count);
                        }
                    });
        if (failed.load()) {
            return std::nullopt;
        }
    }
    if (!result.alphabet && start != *holding.toUnicode) {
        result.alphabet = start;
    }
    held.truncate(places.total());
    if (wrap) {
        result.lines = wrap->finish(places.total());
    }
    result.text = std::move(held);
    return result;
}

} // namespace kvaros::document
