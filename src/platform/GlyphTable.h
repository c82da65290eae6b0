#pragma once

#include <AdvanceTable.h>
#include <Alphabet.h>
#include <Encoding.h>
#include <Utf8.h>

#include <QFont>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvaros::platform {

// One font's glyph and advance for each character a text can hold. For a text a byte a
// character that is the 256 byte values of its alphabet, each from the font or, where it has
// none, from the font the toolkit falls back to; for UTF-8 text the characters of the plane that
// the text holds, each from the font or, where it has none, from the font the toolkit falls back
// to. Wrapping measures with these advances and drawing places glyphs by the same advances, so both
// agree on every width, control characters and undefined bytes included.
class GlyphTable {
public:
    // A glyph of the plane: which of fonts() it comes from, and its index there.
    struct WideGlyph {
        std::uint32_t glyph = 0;
        std::uint32_t font = 0;
    };

    GlyphTable() = default;
    // A code page's bytes, or UTF-8 with its characters; or, given an alphabet, a UTF-8 or
    // UTF-16 text held a byte a character in it.
    explicit GlyphTable(const QFont& font,
                        document::Encoding encoding = document::Encoding::Windows1251,
                        std::shared_ptr<const document::CharacterSet> characters = {},
                        document::SharedAlphabet alphabet = {});

    const QRawFont& rawFont() const { return raw_; }
    const QFont& font() const { return font_; }
    document::Encoding encoding() const { return encoding_; }
    bool holdsUtf8() const { return document::isUnicode(encoding_) && !alphabet_; }
    // The characters of the bytes (for UTF-8, those of Windows-1251, whose ASCII is UTF-8's).
    const document::Alphabet& alphabet() const { return alphabet_ ? *alphabet_ : *table_; }
    const document::SharedAlphabet& ownAlphabet() const { return alphabet_; }
    // The glyph of a byte: which of fonts() it comes from, and its index there.
    WideGlyph byteGlyph(unsigned char byte) const { return {glyphs_[byte], byteFonts_[byte]}; }
    const document::AdvanceTable& advances() const { return advances_; }
    std::uint32_t glyph(unsigned char byte) const { return glyphs_[byte]; }
    double ascent() const { return ascent_; }
    double cellHeight() const { return cell_; }

    // UTF-8 text: the characters this table was made for, and their glyphs.
    const std::shared_ptr<const document::CharacterSet>& characters() const { return chars_; }
    WideGlyph wideGlyph(char32_t c) const { return wide_ ? (*wide_)[c & 0xFFFF] : WideGlyph{0, 0}; }
    const std::vector<QRawFont>& fonts() const { return fonts_; }

private:
    void buildPlane();

    QFont font_;
    QRawFont raw_;
    document::Encoding encoding_ = document::Encoding::Windows1251;
    document::SharedAlphabet alphabet_;
    const document::Alphabet* table_ = nullptr;
    std::array<std::uint32_t, 256> glyphs_{};
    std::array<std::uint32_t, 256> byteFonts_{};
    document::AdvanceTable advances_{};
    double ascent_ = 0;
    double cell_ = 0;
    std::shared_ptr<const document::CharacterSet> chars_;
    std::shared_ptr<const std::vector<WideGlyph>> wide_;
    std::vector<QRawFont> fonts_;
};

} // namespace kvaros::platform
