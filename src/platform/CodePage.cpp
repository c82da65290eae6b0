/*
 * Translates between QString and the bytes a text store holds, and supplies the upper-casing and
 * folding tables for work done on those bytes. A 256-character alphabet goes through build, which
 * derives the reverse map and the upper-case table from it. The five code pages are built together
 * on first use and kept, while a store's own alphabet is built anew by each call that needs its
 * map or capitals. Unicode encodings bypass these tables and go through UTF-8. The overloads that
 * take a store choose between its own alphabet, its code page and UTF-8.
 */
#include "CodePage.h"

#include <QStringDecoder>

#include <unordered_map>

namespace kvaros::platform {

using document::Encoding;

namespace {

struct Tables {
    std::array<char16_t, 256> unicode{};
    std::array<unsigned char, 256> upper{};
    std::unordered_map<char16_t, unsigned char> bytes;
};

// The byte of each character, and upper-casing per byte, of an alphabet.
Tables build(const document::Alphabet& alphabet) {
    Tables t;
    t.unicode = alphabet;
    for (int b = 0; b < 256; ++b) {
        const char16_t u = t.unicode[static_cast<std::size_t>(b)];
        if (u != 0xFFFD) {
            // emplace keeps the first entry, so a character that stands at two bytes is written as
            // the lower one. U+FFFD marks an undefined byte and stays out of the map.
            t.bytes.emplace(u, static_cast<unsigned char>(b));
        }
    }
    // This needs a second pass: a capital may stand at a higher byte than its small letter, so the
    // map must be complete before it is searched. In Windows-1251 byte 0xE0 is а, its capital А is
    // found at 0xC0, and upper[0xE0] becomes 0xC0.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        t.upper[byte] = byte;
        const char16_t u = t.unicode[byte];
        if (u == 0xFFFD) {
            continue;
        }
        const char16_t upper = QChar(u).toUpper().unicode();
        if (const auto it = t.bytes.find(upper); it != t.bytes.end()) {
            t.upper[byte] = it->second;
        }
    }
    return t;
}

Tables build(Encoding encoding) {
    document::Alphabet unicode{};
    const std::string name(document::encodingName(encoding));
    // Stateless carries nothing over from one byte to the next, so each entry depends on its own
    // byte alone. If the toolkit has no decoder of that name, bytes below 0x80 still stand for
    // themselves and the rest become U+FFFD.
    QStringDecoder decoder(name.c_str(), QStringDecoder::Flag::Stateless);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString decoded = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1))
                                                  : QString(QChar(b < 128 ? b : 0xFFFD));
        unicode[static_cast<std::size_t>(b)] =
            decoded.size() == 1 ? decoded.at(0).unicode() : char16_t{0xFFFD};
    }
    return build(unicode);
}

std::optional<std::string> encodeBytes(const QString& text,
                                       const std::unordered_map<char16_t, unsigned char>& encode) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const auto it = encode.find(c.unicode());
        if (it == encode.end()) {
            // One character without a byte fails the whole text; nothing is dropped or replaced,
            // so a result has exactly one byte per UTF-16 unit.
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(it->second));
    }
    return bytes;
}

QString decodeBytes(std::string_view bytes, const document::Alphabet& table) {
    // One byte gives one UTF-16 unit, so the size is known beforehand and the loop fills every
    // uninitialized place. The index is cast to unsigned char because a plain char may be negative
    // from 0x80 up.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        *out++ = QChar(table[static_cast<unsigned char>(c)]);
    }
    return text;
}

const Tables& tables(Encoding encoding) {
    // Built on the first call and not changed afterwards, so callers may keep references into it
    // while the program runs. The order must match the indexes in the switch below.
    static const std::array<Tables, 5> all = {build(Encoding::Windows1251), build(Encoding::Koi8R),
                                              build(Encoding::Ibm866), build(Encoding::Iso88595),
                                              build(Encoding::MacCyrillic)};
    switch (encoding) {
    case Encoding::Koi8R:
        return all[1];
    case Encoding::Ibm866:
        return all[2];
    case Encoding::Iso88595:
        return all[3];
    case Encoding::MacCyrillic:
        return all[4];
    default:
        return all[0];
    }
}

} // namespace

const std::array<char16_t, 256>& toUnicodeTable(Encoding encoding) {
    return tables(encoding).unicode;
}

const std::array<unsigned char, 256>& upperTable(Encoding encoding) {
    return tables(encoding).upper;
}

std::optional<std::string> encodeText(const QString& text, Encoding encoding) {
    if (document::isUnicode(encoding)) {
        // As the store holds it: a pair is its character beyond the plane, a lone half U+FFFD.
        QString clean;
        clean.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!c.isSurrogate()) {
                clean.append(c);
            } else if (c.isHighSurrogate() && i + 1 < text.size() &&
                       text.at(i + 1).isLowSurrogate()) {
                clean.append(c);
                // The ++i steps over the low half just taken; otherwise the next round would meet
                // it alone and add a U+FFFD after a whole pair.
                clean.append(text.at(++i));
            } else {
                clean.append(QChar(0xFFFD));
            }
        }
        return clean.toUtf8().toStdString();
    }
    return encodeBytes(text, tables(encoding).bytes);
}

QString decodeText(std::string_view bytes, Encoding encoding) {
    if (document::isUnicode(encoding)) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return decodeBytes(bytes, toUnicodeTable(encoding));
}

const document::Alphabet& alphabetOf(const document::TextStore& store) {
    return store.alphabet() ? *store.alphabet() : toUnicodeTable(store.encoding());
}

// Returned by value, since the table of a store's own alphabet comes from a temporary. Each such
// call pays for a full build.
std::array<unsigned char, 256> upperTable(const document::TextStore& store) {
    if (!store.alphabet()) {
        return upperTable(store.encoding());
    }
    return build(*store.alphabet()).upper;
}

std::optional<std::string> encodeText(const QString& text, const document::TextStore& store) {
    if (store.holdsUtf8() || !store.alphabet()) {
        return encodeText(text, store.encoding());
    }
    // The search ignores case: a letter whose kin of the other case is in the alphabet is
    // written as that kin, as the UTF-8 search folds both to one.
    const document::Alphabet& alphabet = *store.alphabet();
    // This map is local to the call, so the kin added below affect this text only.
    std::unordered_map<char16_t, unsigned char> bytes = build(alphabet).bytes;
    std::unordered_map<char16_t, unsigned char> folded;
    for (std::size_t b = 0; b < alphabet.size(); ++b) {
        // With Ё but no ё in the alphabet, Ё is filed here under ё, and a ё in the text then takes
        // the byte of Ё. A character that has its own byte keeps it, because the loop below adds
        // only those missing from the map.
        folded.emplace(QChar(alphabet[b]).toUpper().toLower().unicode(),
                       static_cast<unsigned char>(b));
    }
    for (const QChar c : text) {
        const auto kin = folded.find(c.toUpper().toLower().unicode());
        if (!bytes.contains(c.unicode()) && kin != folded.end()) {
            bytes.emplace(c.unicode(), kin->second);
        }
    }
    return encodeBytes(text, bytes);
}

QString decodeText(std::string_view bytes, const document::TextStore& store) {
    if (store.holdsUtf8()) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return decodeBytes(bytes, alphabetOf(store));
}

const std::vector<char16_t>& planeCaseFold() {
    static const std::vector<char16_t> fold = [] {
        // One entry per UTF-16 unit, so any char16_t is a valid index. Surrogates are halves
        // without a case and map to themselves. The way up and down again joins variants: ς
        // (U+03C2) rises to Σ (U+03A3) and falls to σ (U+03C3).
        std::vector<char16_t> result(0x10000);
        for (std::size_t c = 0; c < result.size(); ++c) {
            const QChar ch(static_cast<char16_t>(c));
            result[c] = ch.isSurrogate() ? ch.unicode() : ch.toUpper().toLower().unicode();
        }
        return result;
    }();
    return fold;
}

const std::array<char16_t, 256>& cp1251ToUnicode() {
    return toUnicodeTable(Encoding::Windows1251);
}

const std::array<unsigned char, 256>& cp1251UpperTable() {
    return upperTable(Encoding::Windows1251);
}

std::optional<std::string> encodeCp1251(const QString& text) {
    return encodeText(text, Encoding::Windows1251);
}

QString decodeCp1251(std::string_view bytes) {
    return decodeText(bytes, Encoding::Windows1251);
}

} // namespace kvaros::platform
