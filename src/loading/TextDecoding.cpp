#include "TextDecoding.h"

#include "Shaping.h"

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

// utf8[0, size) held in `alphabet`, its lines made as its parts are written when the layout
// is given; nothing when the alphabet lacks a character of it.
std::optional<DecodedText> heldText(const char* utf8, std::size_t size, const Alphabet& alphabet,
                                    const WrapLayout* layout, unsigned threads,
                                    const Holding* from = nullptr) {
    LoadOptions options;
    options.threads = threads;
    // Parts small enough that the workers' buffers add little to the text's own memory.
    options.pieceBytes = std::size_t{512} << 10;
    Holding holding;
    holding.toUnicode = &alphabet;
    if (layout != nullptr) {
        holding.layout = *layout;
        holding.encoding = layout->encoding;
    }
    if (from != nullptr) {
        holding.advancesOf = from->advancesOf;
        holding.sampleBytes = from->sampleBytes;
    }
    std::optional<HeldBytes> held = holdInAlphabet({-1, utf8, size, 0}, holding, options);
    if (!held) {
        return std::nullopt;
    }
    DecodedText text;
    text.text = std::move(held->text);
    text.alphabet = held->alphabet
                        ? std::make_shared<const Alphabet>(*held->alphabet)
                        : std::shared_ptr<const Alphabet>(std::shared_ptr<void>(), &alphabet);
    if (held->lines) {
        text.lines = std::move(held->lines);
        text.linesLayout = held->linesLayout;
    }
    return text;
}

// The alphabet of a clean UTF-8 text whose characters beyond ASCII are `characters`, made
// from the holding's table; nothing for a text of more than 256 different characters.
std::optional<Alphabet> ownAlphabet(const Holding& holding, const CharacterSet& characters,
                                    const char* utf8, std::size_t size) {
    if (holdsShapedCharacters(characters)) {
        return std::nullopt;
    }
    const std::size_t beyondAscii = characterCount(characters);
    if (beyondAscii <= 128) {
        return alphabetFor(*holding.toUnicode, characters);
    }
    if (beyondAscii > 256 - 33) {
        return std::nullopt; // bytes 0 to 32 always stand for themselves
    }
    // The ASCII bytes the text does not use are taken as well.
    const std::array<bool, 128> ascii = asciiOf(utf8, size);
    return alphabetFor(*holding.toUnicode, characters, &ascii);
}

// A UTF-8 or UTF-16 text as UTF-8, then held a byte a character when holding is given: in the
// holding's table when it has every character (tryTable), else in the text's own alphabet
// when it has at most 256 different characters; else kept as clean UTF-8 with the characters
// it holds.
DecodedText unicodeText(TextBuffer raw, DetectedEncoding read, const Holding* holding,
                        bool tryTable, unsigned threads) {
    const std::size_t skip = std::min(read.bomLength, raw.size());
    auto characters = std::make_shared<CharacterSet>();
    // UTF-16 is turned into clean UTF-8 first; UTF-8 is held from its bytes as read.
    const bool utf16 = read.encoding != Encoding::Utf8;
    TextBuffer converted;
    if (utf16) {
        converted = utf16ToUtf8(raw.data() + skip, raw.size() - skip,
                                read.encoding == Encoding::Utf16BE, *characters);
    }
    std::optional<DecodedText> held;
    if (holding != nullptr && holding->toUnicode != nullptr && tryTable) {
        const char* utf8 = utf16 ? converted.data() : raw.data() + skip;
        const std::size_t size = utf16 ? converted.size() : raw.size() - skip;
        held = heldText(utf8, size, *holding->toUnicode, holding->pageLayout(), threads, holding);
    }
    DecodedText text;
    if (!held) {
        text.text =
            utf16 ? std::move(converted)
                  : cleanUtf8(dropPrefix(std::move(raw), read.bomLength), *characters, threads);
        if (holding != nullptr && holding->toUnicode != nullptr) {
            if (std::optional<Alphabet> own =
                    ownAlphabet(*holding, *characters, text.text.data(), text.text.size())) {
                held = heldText(text.text.data(), text.text.size(), *own, nullptr, threads);
                if (held) {
                    held->alphabet = std::make_shared<const Alphabet>(*own);
                }
            }
        }
    }
    if (held) {
        held->encoding = read.encoding;
        return std::move(*held);
    }
    text.encoding = read.encoding;
    text.characters = std::move(characters);
    return text;
}

} // namespace

DecodedText decodeText(TextBuffer raw, std::optional<Encoding> choice, unsigned threads,
                       const Holding* holding) {
    LoadResult loaded;
    loaded.text = std::move(raw);
    return decodeLoaded(loaded, choice, threads, holding);
}

// One pass: the encoding, then whether to hold, then the text, then the lines it comes with.
DecodedText decodeLoaded(LoadResult& loaded, std::optional<Encoding> choice, unsigned threads,
                         const Holding* holding) {
    const DetectedEncoding read =
        loaded.heldFrom ? DetectedEncoding{*loaded.heldFrom, 0} : readEncoding(loaded.text, choice);
    DecodedText result;
    if (loaded.heldFrom) {
        result.text = std::move(loaded.text);
        result.encoding = *loaded.heldFrom;
        result.alphabet = std::move(loaded.alphabet);
        if (!result.alphabet && holding != nullptr && holding->toUnicode != nullptr) {
            result.alphabet =
                std::shared_ptr<const Alphabet>(std::shared_ptr<void>(), holding->toUnicode);
        }
    } else if (!isUnicode(read.encoding)) {
        result.text = std::move(loaded.text);
        result.encoding = read.encoding;
    } else {
        // A table the load found lacking a character is not tried again.
        result = unicodeText(std::move(loaded.text), read, holding, !loaded.heldTried, threads);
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
                         const Holding& holding) {
    return decodeLoaded(loaded, choice, threads, &holding);
}

std::optional<WrapLayout> layoutForHead(std::string_view head, std::optional<Encoding> choice,
                                        const std::vector<WrapLayout>& codePageLayouts) {
    const Encoding e = choice ? *choice : detectEncoding(head.data(), head.size()).encoding;
    for (const WrapLayout& layout : codePageLayouts) {
        if (!isUnicode(e) && layout.encoding == e) {
            return layout;
        }
    }
    return std::nullopt;
}

} // namespace kvaros::document
