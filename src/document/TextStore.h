#pragma once

#include "AdvanceTable.h"
#include "Encoding.h"
#include "LineIndex.h"
#include "TextBuffer.h"
#include "Utf8.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace kvaros::document {

// The loaded text and its display lines: each source line (ended by CR LF, LF or CR) is
// broken greedily into pieces that fit the wrap width. The wrap is redone lazily, on the
// first query after the text, the width or the advances changed.
class TextStore {
public:
    static constexpr std::size_t kMaxLineText = 4096;

    void setText(TextBuffer text);
    // A text in the given encoding; a UTF-8 one must be clean (see cleanUtf8), with the set of
    // the characters it holds.
    void setText(TextBuffer text, Encoding encoding,
                 std::shared_ptr<const CharacterSet> characters = {});
    void setLayout(const AdvanceTable& advances, std::uint64_t wrapWidthUnits);
    // 0 means one per core; 1 wraps on the calling thread only.
    void setThreadCount(unsigned threads) { threads_ = threads; }
    // The most display lines a wrap may give; more fail the wrap with std::length_error.
    void setLineLimit(std::int64_t maxLines) { maxLines_ = maxLines; }

    const TextBuffer& text() const { return text_; }
    Encoding encoding() const { return encoding_; }
    bool holdsUtf8() const { return document::holdsUtf8(encoding_); }
    // The characters beyond ASCII a UTF-8 text holds; null for the single-byte code pages.
    const std::shared_ptr<const CharacterSet>& characters() const { return characters_; }
    const AdvanceTable& advances() const { return advances_; }
    std::uint64_t wrapWidthUnits() const { return widthUnits_; }
    // The width the present wrap was made for (the asked one may have failed).
    std::uint64_t wrapUnitsInForce() const {
        ensureWrapped();
        return widthUnits_;
    }

    // Display lines, the last one included even when it is empty.
    std::int64_t displayLineCount() const;
    // The count the window shows: one less when the last display line is empty.
    std::int64_t lineCount() const;
    // At most kMaxLineText characters of line i, without its line end; empty at or past
    // lineCount().
    std::string_view lineText(std::int64_t i) const;
    // Byte offset where display line i begins; the text's size for i at or past the end.
    std::uint64_t lineStart(std::int64_t i) const;
    // Byte offset just past the text of display line i (before its line end, uncapped).
    std::uint64_t lineContentEnd(std::int64_t i) const;
    // The display line that holds byte offset; offsets at or past the end give the last line.
    std::int64_t lineOfOffset(std::uint64_t offset) const;

    const LineIndex& index() const;

    // Changes whenever the text or its display lines change, and is never reused: a drawing of
    // line i made under one generation is valid exactly while the generation stays.
    std::uint64_t wrapGeneration() const {
        ensureWrapped();
        return generation_;
    }

private:
    void ensureWrapped() const;

    TextBuffer text_;
    Encoding encoding_ = Encoding::Windows1251;
    std::shared_ptr<const CharacterSet> characters_;
    mutable AdvanceTable advances_{};
    mutable std::uint64_t widthUnits_ = 0;
    unsigned threads_ = 0;
    std::int64_t maxLines_ = 2147483647;
    mutable LineIndex index_;
    mutable bool dirty_ = true;
    // The layout the present index was made for.
    mutable AdvanceTable wrappedAdvances_{};
    mutable std::uint64_t wrappedWidth_ = 0;
    mutable std::uint64_t generation_ = 0;
};

} // namespace kvaros::document
