#include "TextStore.h"

#include "Wrap.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace kvaros::document {

namespace {

// Shared by all stores, so that no two wraps ever carry the same number.
std::atomic<std::uint64_t> nextGeneration{1};

} // namespace

void TextStore::setText(TextBuffer text) {
    setText(std::move(text), Encoding::Windows1251);
}

void TextStore::setText(TextBuffer text, Encoding encoding,
                        std::shared_ptr<const CharacterSet> characters, SharedAlphabet alphabet) {
    text_ = std::move(text);
    encoding_ = encoding;
    const bool unicode = document::isUnicode(encoding);
    form_ = unicode && !alphabet ? TextForm::Utf8 : TextForm::BytesInAlphabet;
    alphabet_ = unicode ? std::move(alphabet) : nullptr;
    characters_ = holdsUtf8() ? std::move(characters) : nullptr;
    index_ = LineIndex();
    generation_ = nextGeneration.fetch_add(1);
    // The old wrap does not fit the new text: should the first wrap fail, the store shows none.
    textWrapped_ = false;
}

void TextStore::adoptLines(LineIndex index) {
    index_ = std::move(index);
    advances_ = askedAdvances_;
    widthUnits_ = askedWidth_;
    textWrapped_ = true;
    generation_ = nextGeneration.fetch_add(1);
}

void TextStore::setLayout(const AdvanceTable& advances, std::uint64_t wrapWidthUnits) {
    askedAdvances_ = advances;
    askedWidth_ = wrapWidthUnits;
}

bool TextStore::needsWrap() const noexcept {
    return !textWrapped_ || askedWidth_ != widthUnits_ || askedAdvances_ != advances_;
}

void TextStore::wrap() {
    if (!needsWrap()) {
        return;
    }
    // The new lines are written over the memory of the lines in force, so that the two never
    // take memory side by side and the new ones need no fresh pages; should the wrap fail
    // the old ones are written again, the same, in the room they get back. What that takes
    // is made first, while nothing has changed.
    std::optional<LineRefill> refill;
    std::vector<MappedOffsets> room;
    try {
        if (textWrapped_ && index_.size() > 0) {
            refill.emplace(index_, text_.data(), text_.size(), advances_, widthUnits_, threads_,
                           holdsUtf8());
            room = index_.lendRoom();
        }
        std::vector<MappedOffsets>* lent = refill ? &room : nullptr;
        LineIndex fresh = holdsUtf8() ? wrapUtf8Text(text_.data(), text_.size(), askedAdvances_,
                                                     askedWidth_, threads_, maxLines_, {}, lent)
                                      : wrapText(text_.data(), text_.size(), askedAdvances_,
                                                 askedWidth_, threads_, maxLines_, {}, lent);
        index_ = std::move(fresh);
        generation_ = nextGeneration.fetch_add(1);
        advances_ = askedAdvances_;
        widthUnits_ = askedWidth_;
        textWrapped_ = true;
    } catch (...) {
        askedAdvances_ = advances_;
        askedWidth_ = widthUnits_;
        textWrapped_ = true;
        if (refill) {
            index_.takeBackRoom(std::move(room));
        }
        if (refill && !(*refill)(index_)) {
            // Lines not made by this store's own wrap: made afresh, as they would be now, or
            // none at all rather than lines that point anywhere.
            try {
                index_ =
                    holdsUtf8()
                        ? wrapUtf8Text(text_.data(), text_.size(), advances_, widthUnits_, threads_)
                        : wrapText(text_.data(), text_.size(), advances_, widthUnits_, threads_);
            } catch (...) {
                index_ = LineIndex();
            }
        }
        throw;
    }
}

std::int64_t TextStore::lineCount() const noexcept {
    const std::int64_t n = index_.size();
    if (n == 0) {
        return 0;
    }
    // The last display line is empty exactly when it starts at the end of the text.
    return index_.start(n - 1) == text_.size() ? n - 1 : n;
}

std::uint64_t TextStore::lineStart(std::int64_t i) const noexcept {
    if (i < 0) {
        return 0;
    }
    if (i >= index_.size()) {
        return text_.size();
    }
    return index_.start(i);
}

std::uint64_t TextStore::lineContentEnd(std::int64_t i) const noexcept {
    if (i < 0) {
        return 0;
    }
    if (i >= index_.size()) {
        return text_.size();
    }
    const std::uint64_t start = index_.start(i);
    std::uint64_t end = i + 1 < index_.size() ? index_.start(i + 1) : text_.size();
    const char* s = text_.data();
    // A display line ends either at a soft break (never after CR or LF) or after its line end.
    if (end > start && s[end - 1] == '\n') {
        --end;
        if (end > start && s[end - 1] == '\r') {
            --end;
        }
    } else if (end > start && s[end - 1] == '\r') {
        --end;
    }
    return end;
}

std::string_view TextStore::lineText(std::int64_t i) const noexcept {
    if (i < 0 || i >= lineCount()) {
        return {};
    }
    const std::uint64_t start = index_.start(i);
    const std::uint64_t end = lineContentEnd(i);
    std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - start, kMaxLineText));
    // In UTF-8 the cap counts characters, which may take up to three bytes each.
    if (holdsUtf8() && end - start > kMaxLineText) {
        length = advanceChars(text_.data(), static_cast<std::size_t>(start),
                              static_cast<std::size_t>(end), kMaxLineText) -
                 static_cast<std::size_t>(start);
    }
    return {text_.data() + start, length};
}

std::string_view TextStore::paragraphText(std::int64_t i) const noexcept {
    if (i < 0 || i >= lineCount()) {
        return {};
    }
    const char* s = text_.data();
    for (std::int64_t j = i; j > i - kParagraphLookBack; --j) {
        const std::uint64_t start = index_.start(j);
        if (j == 0 || start == 0 || s[start - 1] == '\n' || s[start - 1] == '\r') {
            return lineText(j);
        }
    }
    return lineText(i);
}

std::int64_t TextStore::lineOfOffset(std::uint64_t offset) const noexcept {
    return index_.lineAt(offset);
}

} // namespace kvaros::document
