#pragma once

#include "AdvanceTable.h"
#include "Alphabet.h"
#include "Encoding.h"
#include "LineIndex.h"
#include "TextBuffer.h"
#include "Utf8.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace kvaros::document {

// What a store holds: a byte a character, each byte standing for a character of the text's
// alphabet (every code-page text, and every UTF-8 or UTF-16 text of at most 256 different
// characters), or UTF-8 (any other UTF-8 or UTF-16 text).
enum class TextForm { BytesInAlphabet, Utf8 };

// The loaded text and its display lines: each source line (ended by CR LF, LF or CR) is
// broken greedily into pieces that fit the wrap width. A new text or layout takes effect
// only in wrap(), so the queries below are cheap, never change the store and never throw.
class TextStore {
public:
    static constexpr std::size_t kMaxLineText = 4096;

    // The new text has no display lines until it is wrapped.
    void setText(TextBuffer text);
    // A text read in the given encoding. A code page's bytes stand for its own table's
    // characters. A UTF-8 or UTF-16 text is held in `alphabet` when given, else as clean UTF-8
    // (see cleanUtf8) with the set of the characters it holds.
    void setText(TextBuffer text, Encoding encoding,
                 std::shared_ptr<const CharacterSet> characters = {}, SharedAlphabet alphabet = {});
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
    // The encoding the file was read in.
    Encoding encoding() const noexcept { return encoding_; }
    TextForm form() const noexcept { return form_; }
    bool holdsUtf8() const noexcept { return form_ == TextForm::Utf8; }
    // The characters the bytes stand for: the text's own alphabet; null for a code page,
    // whose bytes stand for its own table, and for UTF-8.
    const SharedAlphabet& alphabet() const noexcept { return alphabet_; }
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
    // The text of the first display line of the source line that display line i is part of,
    // as lineText() gives it: the paragraph's start, which tells the direction it reads in.
    // Looked for at most kParagraphLookBack display lines back; past that, line i's own text.
    std::string_view paragraphText(std::int64_t i) const noexcept;
    static constexpr std::int64_t kParagraphLookBack = 4096;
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
    TextForm form_ = TextForm::BytesInAlphabet;
    SharedAlphabet alphabet_;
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
