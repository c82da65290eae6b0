#include "TextDecoding.h"

#include "EncodingDetection.h"
#include "PieceWrap.h"
#include "Utf8InCodePage.h"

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

// utf8[0, size) held in the holding's code page, its lines made as its parts are written;
// false, leaving result alone, when the page lacks a character of it.
bool holdInCodePage(const char* utf8, std::size_t size, const CodePageHolding& holding,
                    unsigned threads, DecodedText& result) {
    if (holding.toUnicode == nullptr) {
        return false;
    }
    const std::optional<Utf8InCodePage> plan =
        Utf8InCodePage::plan(utf8, size, *holding.toUnicode, threads);
    if (!plan) {
        return false;
    }
    const WrapLayout* layout = holding.pageLayout();
    if (layout == nullptr) {
        std::optional<TextBuffer> text = plan->write();
        if (!text) {
            return false;
        }
        result.text = std::move(*text);
    } else {
        // The parts are wrapped by the workers that wrote them, while still in their caches.
        TextBuffer text(plan->partStarts().back());
        PieceWrap wrap(text.data(), plan->partStarts(), layout->advances, layout->widthUnits,
                       layout->maxLines, nullptr);
        if (!plan->writeInto(text.data(), [&wrap](std::size_t part) { wrap.pieceReady(part); })) {
            return false;
        }
        result.lines = wrap.finish();
        result.linesLayout = *layout;
        result.text = std::move(text);
    }
    result.encoding = holding.encoding;
    result.characters.reset();
    return true;
}

} // namespace

DecodedText decodeText(TextBuffer raw, std::optional<Encoding> choice, unsigned threads,
                       const CodePageHolding* holding) {
    const DetectedEncoding bom = byteOrderMark(raw.data(), raw.size());
    DetectedEncoding found;
    if (!choice) {
        found = detectEncoding(raw.data(), raw.size());
    } else if (*choice == Encoding::Utf16LE || *choice == Encoding::Utf16BE) {
        const bool utf16Mark =
            bom.encoding == Encoding::Utf16LE || bom.encoding == Encoding::Utf16BE;
        found = utf16Mark
                    ? bom
                    : DetectedEncoding{looksBigEndian(raw.data(), raw.size()) ? Encoding::Utf16BE
                                                                              : Encoding::Utf16LE,
                                       0};
    } else {
        found = {*choice, bom.encoding == *choice ? bom.bomLength : 0};
    }

    DecodedText result;
    result.encoding = found.encoding;
    if (!holdsUtf8(found.encoding)) {
        result.text = std::move(raw);
        return result;
    }
    result.readAs = found.encoding;
    if (holding != nullptr && found.encoding == Encoding::Utf8) {
        const std::size_t skip = std::min(found.bomLength, raw.size());
        if (holdInCodePage(raw.data() + skip, raw.size() - skip, *holding, threads, result)) {
            return result;
        }
    }
    auto characters = std::make_shared<CharacterSet>();
    if (found.encoding == Encoding::Utf8) {
        result.text = cleanUtf8(dropPrefix(std::move(raw), found.bomLength), *characters, threads);
    } else {
        const std::size_t skip = std::min(found.bomLength, raw.size());
        result.text = utf16ToUtf8(raw.data() + skip, raw.size() - skip,
                                  found.encoding == Encoding::Utf16BE, *characters);
        if (holding != nullptr &&
            holdInCodePage(result.text.data(), result.text.size(), *holding, threads, result)) {
            return result;
        }
    }
    result.readAs.reset();
    result.characters = std::move(characters);
    return result;
}

DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const CodePageHolding& holding) {
    if (!loaded.heldFrom) {
        // A text the load could not hold is not tried again.
        return decodeText(std::move(loaded.text), choice, threads,
                          loaded.heldTried ? nullptr : &holding);
    }
    DecodedText result;
    result.text = std::move(loaded.text);
    result.encoding = holding.encoding;
    result.readAs = loaded.heldFrom;
    if (loaded.index) {
        result.lines = std::move(loaded.index);
        result.linesLayout = loaded.layout;
        loaded.index.reset();
    }
    return result;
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
