#pragma once

#include <AdvanceTable.h>

#include <QFont>
#include <QRawFont>

#include <array>
#include <cstdint>

namespace kvaros::platform {

// One font's glyph and advance for each of the 256 byte values. Wrapping measures with these
// advances and drawing places glyphs by the same advances, so both agree on every width,
// control characters and undefined bytes included.
class GlyphTable {
public:
    GlyphTable() = default;
    explicit GlyphTable(const QFont& font);

    const QRawFont& rawFont() const { return raw_; }
    const document::AdvanceTable& advances() const { return advances_; }
    std::uint32_t glyph(unsigned char byte) const { return glyphs_[byte]; }
    double ascent() const { return ascent_; }
    double cellHeight() const { return cell_; }

private:
    QRawFont raw_;
    std::array<std::uint32_t, 256> glyphs_{};
    document::AdvanceTable advances_{};
    double ascent_ = 0;
    double cell_ = 0;
};

} // namespace kvaros::platform
