#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QString;
#include <vector>

namespace kvaros::bench {

// What kind of synthetic Windows-1251 text to make.
enum class TextKind {
    Prose,    // a book: paragraphs of Russian and Latin words, mixed line ends, some tabs
    NoSpace,  // one line without a space or a line end: the worst case for word wrap
    Tabs,     // tab-separated table rows and indented lines
    LineEnds, // nothing but LF: one display line a byte, the most index for the least text
    // UTF-8 prose: Russian with a few French and German words, which Windows-1251 lacks.
    ForeignProse,
    Kazakh,      // UTF-8 prose in Kazakh
    ManyScripts, // UTF-8 prose of Russian, Greek and ideographs: more than 256 characters
    // UTF-8 prose of Russian quoting Arabic, Hebrew and Devanagari, with emoji, decomposed
    // letters and stress marks: lines the shaper lays out.
    MixedScripts,
};

// Small and fast, so that a gigabyte is written in seconds; the same seed gives the same text
// on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n), n > 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // Uniform in [lo, hi].
    std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }
    // True with the given chance in percent.
    bool percent(unsigned chance) { return below(100) < chance; }

private:
    std::uint64_t state_;
};

// Makes text of one kind paragraph by paragraph. Words come from lists in Windows-1251 (in
// UTF-8 for the kinds of UTF-8),
// skewed so that a few words are common and most are rare, as in a real book.
class TextGenerator {
public:
    TextGenerator(TextKind kind, std::uint64_t seed);

    // Appends one paragraph (or table row, or a piece of the endless line) with its line end.
    void append(std::string& out);
    // Exactly `bytes` bytes; the last paragraph is cut where the size ends.
    std::string make(std::size_t bytes);

private:
    struct Word {
        std::string lower;
        std::string capital;
    };
    const Word& pickWord(bool& russian);
    void appendWord(std::string& out, bool capital);
    void appendLineEnd(std::string& out);
    void appendProse(std::string& out);
    void appendNoSpace(std::string& out);
    void appendTableRow(std::string& out);
    std::string encode(const QString& text) const;
    std::string encode(const char* utf8) const;

    TextKind kind_;
    Random random_;
    std::vector<Word> russian_;
    std::vector<Word> latin_;
    std::vector<std::string> endings_;
    bool utf8_ = false;
    std::string openQuote_;
    std::string closeQuote_;
};

} // namespace kvaros::bench
