#pragma once

#include "AdvanceTable.h"
#include "Encoding.h"
#include "LineIndex.h"
#include "TextBuffer.h"
#include "Utf8.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace kvaros::document {

// The loaded text and its display lines: each source line (ended by CR LF, LF or CR) is
// broken greedily into pieces that fit the wrap width. A new text or layout takes effect
// only in wrap(), so the queries below are cheap, never change the store and never throw.
class TextStore {
public:
    static constexpr std::size_t kMaxLineText = 4096;

    // The new text has no display lines until it is wrapped.
    void setText(TextBuffer text);
    // A text in the given encoding; a UTF-8 one must be clean (see cleanUtf8), with the set of
    // the characters it holds. readAs is the encoding the file was read in, when the text is
    // held in another (a UTF-8 text held in a code page).
    void setText(TextBuffer text, Encoding encoding,
                 std::shared_ptr<const CharacterSet> characters = {},
                 std::optional<Encoding> readAs = {});
    // The layout the next wrap() breaks the text at; the lines in force stay until then.
    void setLayout(const AdvanceTable& advances, std::uint64_t wrapWidthUnits);
    // Takes display lines made elsewhere for the text and the asked layout (by the load, as it
    // read the text) in place of the next wrap.
    void adoptLines(LineIndex index);
    // 0 means one per core; 1 wraps on the calling thread only.
    void setThreadCount(unsigned threads) { threads_ = threads; }
    // The most display lines a wrap may give; more fail the wrap with std::length_error.
    void setLineLimit(std::int64_t maxLines) { maxLines_ = maxLines; }

    // True when the text or the asked layout differs from what the lines in force were made of.
    bool needsWrap() const noexcept;
    // Breaks the text at the asked layout when it needs it. A wrap that fails (too many lines:
    // std::length_error; no memory: std::bad_alloc) leaves the store as it was before the wrap
    // and takes back the asked layout, so that every query stays consistent.
    void wrap();

    const TextBuffer& text() const noexcept { return text_; }
    Encoding encoding() const noexcept { return encoding_; }
    bool holdsUtf8() const noexcept { return document::holdsUtf8(encoding_); }
    // The encoding the file was read in: encoding(), unless the text is held in another.
    Encoding readEncoding() const noexcept { return readAs_; }
    // The characters beyond ASCII a UTF-8 text holds; null for the single-byte code pages.
    const std::shared_ptr<const CharacterSet>& characters() const noexcept { return characters_; }
    // The layout the lines in force were made for.
    const AdvanceTable& advances() const noexcept { return advances_; }
    std::uint64_t wrapWidthUnits() const noexcept { return widthUnits_; }

    // Display lines, the last one included even when it is empty.
    std::int64_t displayLineCount() const noexcept { return index_.size(); }
    // The count the window shows: one less when the last display line is empty.
    std::int64_t lineCount() const noexcept;
    // At most kMaxLineText characters of line i, without its line end; empty at or past
    // lineCount().
    std::string_view lineText(std::int64_t i) const noexcept;
    // Byte offset where display line i begins; the text's size for i at or past the end.
    std::uint64_t lineStart(std::int64_t i) const noexcept;
    // Byte offset just past the text of display line i (before its line end, uncapped).
    std::uint64_t lineContentEnd(std::int64_t i) const noexcept;
    // The display line that holds byte offset; offsets at or past the end give the last line.
    std::int64_t lineOfOffset(std::uint64_t offset) const noexcept;

    // Changes whenever the text or its display lines change, and is never reused: a drawing of
    // line i made under one generation is valid exactly while the generation stays.
    std::uint64_t wrapGeneration() const noexcept { return generation_; }

private:
    TextBuffer text_;
    Encoding encoding_ = Encoding::Windows1251;
    Encoding readAs_ = Encoding::Windows1251;
    std::shared_ptr<const CharacterSet> characters_;
    unsigned threads_ = 0;
    std::int64_t maxLines_ = 2147483647;
    // The layout asked for and the one the index was made for.
    AdvanceTable askedAdvances_{};
    std::uint64_t askedWidth_ = 0;
    AdvanceTable advances_{};
    std::uint64_t widthUnits_ = 0;
    bool textWrapped_ = false;
    LineIndex index_;
    std::uint64_t generation_ = 0;
};

} // namespace kvaros::document
