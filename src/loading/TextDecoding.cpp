#include "TextDecoding.h"

#include "EncodingDetection.h"
#include "HeldRead.h"

#include <algorithm>
#include <cstring>

namespace kvaros::document {
namespace {

// UTF-16 without a mark: the high bytes of Latin and Cyrillic text are mostly 0x00 and 0x04,
// so the side that holds more of them is the high side.
bool looksBigEndian(const char* bytes, std::size_t size) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t n = std::min<std::size_t>(size, std::size_t{64} << 10) & ~std::size_t{1};
    long score = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        score += (s[i] == 0 || s[i] == 4) ? 1 : 0;
        score -= (s[i + 1] == 0 || s[i + 1] == 4) ? 1 : 0;
    }
    return score > 0;
}

TextBuffer dropPrefix(TextBuffer text, std::size_t bytes) {
    if (bytes == 0) {
        return text;
    }
    std::memmove(text.data(), text.data() + bytes, text.size() - bytes);
    text.truncate(text.size() - bytes);
    return text;
}

// Which encoding raw is read in, and the mark it starts with: the one chosen, or the one
// detected. UTF-16 chosen without a byte order mark takes the byte order the text suggests.
DetectedEncoding readEncoding(const TextBuffer& raw, std::optional<Encoding> choice) {
    const DetectedEncoding bom = byteOrderMark(raw.data(), raw.size());
    if (!choice) {
        return detectEncoding(raw.data(), raw.size());
    }
    if (*choice == Encoding::Utf16LE || *choice == Encoding::Utf16BE) {
        if (bom.encoding == Encoding::Utf16LE || bom.encoding == Encoding::Utf16BE) {
            return bom;
        }
        return {looksBigEndian(raw.data(), raw.size()) ? Encoding::Utf16BE : Encoding::Utf16LE, 0};
    }
    return {*choice, bom.encoding == *choice ? bom.bomLength : 0};
}

// utf8[0, size) held in the holding's code page, its lines made as its parts are written;
// nothing when the page lacks a character of it.
std::optional<DecodedText> heldText(const char* utf8, std::size_t size,
                                    const CodePageHolding& holding, unsigned threads) {
    LoadOptions options;
    options.threads = threads;
    // Parts small enough that the workers' buffers add little to the text's own memory.
    options.pieceBytes = std::size_t{512} << 10;
    std::optional<CodePageText> held = holdInCodePage({-1, utf8, size, 0}, holding, options);
    if (!held) {
        return std::nullopt;
    }
    DecodedText text;
    text.encoding = holding.encoding;
    text.text = std::move(held->text);
    if (held->lines) {
        text.lines = std::move(held->lines);
        text.linesLayout = *holding.pageLayout();
    }
    return text;
}

// A UTF-8 or UTF-16 text as UTF-8, then held in the code page when holding is given and the
// page has every character of it; else kept as clean UTF-8 with the characters it holds.
DecodedText unicodeText(TextBuffer raw, DetectedEncoding read, const CodePageHolding* holding,
                        unsigned threads) {
    const std::size_t skip = std::min(read.bomLength, raw.size());
    auto characters = std::make_shared<CharacterSet>();
    // UTF-16 is turned into clean UTF-8 first; UTF-8 is held from its bytes as read.
    const bool utf16 = read.encoding != Encoding::Utf8;
    TextBuffer converted;
    if (utf16) {
        converted = utf16ToUtf8(raw.data() + skip, raw.size() - skip,
                                read.encoding == Encoding::Utf16BE, *characters);
    }
    const char* utf8 = utf16 ? converted.data() : raw.data() + skip;
    const std::size_t size = utf16 ? converted.size() : raw.size() - skip;
    std::optional<DecodedText> held =
        holding != nullptr ? heldText(utf8, size, *holding, threads) : std::nullopt;
    if (held) {
        held->readAs = read.encoding;
        return std::move(*held);
    }
    DecodedText text;
    text.encoding = read.encoding;
    text.text = utf16 ? std::move(converted)
                      : cleanUtf8(dropPrefix(std::move(raw), read.bomLength), *characters, threads);
    text.characters = std::move(characters);
    return text;
}

} // namespace

DecodedText decodeText(TextBuffer raw, std::optional<Encoding> choice, unsigned threads,
                       const CodePageHolding* holding) {
    LoadResult loaded;
    loaded.text = std::move(raw);
    return decodeLoaded(loaded, choice, threads, holding);
}

// One pass: the encoding, then whether to hold, then the text, then the lines it comes with.
DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const CodePageHolding* holding) {
    const DetectedEncoding read =
        loaded.heldFrom ? DetectedEncoding{*loaded.heldFrom, 0} : readEncoding(loaded.text, choice);
    // A text the load held, or tried to, is not tried again; a code page is never held.
    const CodePageHolding* holdHere =
        holdsUtf8(read.encoding) && !loaded.heldFrom && !loaded.heldTried ? holding : nullptr;
    DecodedText result;
    if (loaded.heldFrom) {
        result.text = std::move(loaded.text);
        result.encoding = holding != nullptr ? holding->encoding : Encoding::Windows1251;
        result.readAs = loaded.heldFrom;
    } else if (!holdsUtf8(read.encoding)) {
        result.text = std::move(loaded.text);
        result.encoding = read.encoding;
    } else {
        result = unicodeText(std::move(loaded.text), read, holdHere, threads);
    }
    // Lines made as the text was held here come first; else those the load made as it read.
    if (!result.lines && loaded.index) {
        result.lines = std::move(loaded.index);
        result.linesLayout = loaded.layout;
    }
    loaded.index.reset();
    return result;
}

DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const CodePageHolding& holding) {
    return decodeLoaded(loaded, choice, threads, &holding);
}

std::optional<WrapLayout> layoutForHead(std::string_view head, std::optional<Encoding> choice,
                                        const std::vector<WrapLayout>& codePageLayouts) {
    const Encoding e = choice ? *choice : detectEncoding(head.data(), head.size()).encoding;
    for (const WrapLayout& layout : codePageLayouts) {
        if (!holdsUtf8(e) && layout.encoding == e) {
            return layout;
        }
    }
    return std::nullopt;
}

} // namespace kvaros::document
