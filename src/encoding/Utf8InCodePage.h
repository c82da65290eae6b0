#pragma once

#include "TextBuffer.h"
#include "Utf8Blocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kvaros::document {

// A UTF-8 text held one byte a character in a table of 256 characters (a code page's, or an
// alphabet of the text's own), when it is clean UTF-8 and the table has every character of
// it: it then wraps, searches and draws as fast as a text read in a code page. Made in two steps,
// so that the held text can be wrapped part by part as it is written.
class Utf8InCodePage {
public:
    // Plans utf8[0, size) in the page whose byte b shows page[b], counting the characters of
    // each part of about partBytes on up to `threads` workers. Nothing for a page whose bytes
    // 0 to 32 do not stand for themselves. The bytes must stay as they are until the text is
    // written.
    static std::optional<Utf8InCodePage> plan(const char* utf8, std::size_t size,
                                              const std::array<char16_t, 256>& page,
                                              unsigned threads = 0,
                                              std::size_t partBytes = std::size_t{4} << 20);

    // Where each part of the held text starts; the last entry is its size.
    const std::vector<std::size_t>& partStarts() const { return heldStarts_; }

    // Writes the held text to held, which has room for partStarts().back() bytes, its parts
    // on the workers; partWritten(k), when given, is called on the worker that wrote part k
    // as soon as it is in. False, with held left in any state, when the text is not clean
    // UTF-8 (a malformed sequence, a character beyond the plane) or has a character the page
    // has not.
    bool writeInto(char* held, const std::function<void(std::size_t part)>& partWritten) const;
    // The held text, or nothing where writeInto fails.
    std::optional<TextBuffer> write() const;

    // The steps one by one, for a text read part by part (see HeldRead.h).
    // The page's byte of each character of the plane, kAbsent where it has none; null for a
    // page whose bytes 0 to 32 do not stand for themselves. An ASCII character is written as
    // its own byte, so the page must give its other characters only ASCII bytes the text
    // does not use.
    static constexpr std::uint16_t kAbsent = Utf8Blocks::kAbsent;
    static std::shared_ptr<const std::vector<std::uint16_t>>
    bytesOf(const std::array<char16_t, 256>& page);
    // The characters that start in utf8[from, to).
    static std::size_t countCharacters(const char* utf8, std::size_t from, std::size_t to);
    // Writes the characters of a text's parts, one after another or on several threads at
    // once, its tables made once.
    class Writer {
    public:
        // blocks false: byte by byte alone, the way the blocks are checked against.
        explicit Writer(std::shared_ptr<const std::vector<std::uint16_t>> bytes,
                        bool blocks = true);
        // Writes the characters that start in utf8[from, to) to out, which has room for at
        // least that many, and says how many it wrote; utf8 holds `size` bytes, the last
        // character may end past `to`. Nothing where writeInto would fail.
        std::optional<std::size_t> write(const char* utf8, std::size_t from, std::size_t to,
                                         std::size_t size, char* out, std::size_t room) const;

    private:
        std::shared_ptr<const std::vector<std::uint16_t>> bytes_;
        std::optional<Utf8Blocks> blocks_; // where the processor has them
    };

private:
    const unsigned char* utf8_ = nullptr;
    std::size_t size_ = 0;
    unsigned threads_ = 0;
    // The byte of each character of the plane, kAbsent where the page has none.
    std::shared_ptr<const std::vector<std::uint16_t>> bytes_;
    std::vector<std::size_t> begins_; // where each part's first character starts in utf8
    std::vector<std::size_t> heldStarts_;
};

} // namespace kvaros::document
