#pragma once

#include <AdvanceTable.h>
#include <Encoding.h>
#include <Utf8.h>

#include <QFont>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvaros::platform {

// One font's glyph and advance for each character a text can hold. In a single-byte code
// page that is the 256 byte values; for UTF-8 text the characters of the plane that the
// text holds, each from the font or, where it has none, from the font the toolkit falls
// back to. Wrapping measures with these advances and drawing places glyphs by the same
// advances, so both agree on every width, control characters and undefined bytes included.
class GlyphTable {
public:
    // A glyph of the plane: which of fonts() it comes from, and its index there.
    struct WideGlyph {
        std::uint32_t glyph = 0;
        std::uint32_t font = 0;
    };

    GlyphTable() = default;
    explicit GlyphTable(const QFont& font,
                        document::Encoding encoding = document::Encoding::Windows1251,
                        std::shared_ptr<const document::CharacterSet> characters = {});

    const QRawFont& rawFont() const { return raw_; }
    const QFont& font() const { return font_; }
    document::Encoding encoding() const { return encoding_; }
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
    std::array<std::uint32_t, 256> glyphs_{};
    document::AdvanceTable advances_{};
    double ascent_ = 0;
    double cell_ = 0;
    std::shared_ptr<const document::CharacterSet> chars_;
    std::shared_ptr<const std::vector<WideGlyph>> wide_;
    std::vector<QRawFont> fonts_;
};

} // namespace kvaros::platform
