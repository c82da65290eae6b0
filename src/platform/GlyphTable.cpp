#include "GlyphTable.h"

#include "CodePage.h"
#include "ShapedLine.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>

#include <cmath>

namespace kvaros::platform {

namespace {

std::uint32_t units(double px) {
    return static_cast<std::uint32_t>(std::lround(std::max(0.0, px) * document::kUnitsPerPixel));
}

// The glyph the toolkit's own text layout picks for a character the font lacks: its font
// fallback, the same a label or an editor would show.
bool fallbackGlyph(const QFont& font, char16_t c, QRawFont& raw, std::uint32_t& glyph) {
    QTextLayout layout(QString(QChar(c)), font);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (!run.glyphIndexes().isEmpty() && run.glyphIndexes().front() != 0) {
            raw = run.rawFont();
            glyph = run.glyphIndexes().front();
            return true;
        }
    }
    return false;
}

// Whether a character the font has no glyph for is looked for in the fallback: every
// character but the controls (C0, DEL, C1: a code page's undefined bytes among them) and the
// space, which have no ink to lose.
bool fallsBack(char16_t c) {
    return c > 0x20 && (c < 0x7F || c > 0x9F);
}

} // namespace

GlyphTable::GlyphTable(const QFont& font, document::Encoding encoding,
                       std::shared_ptr<const document::CharacterSet> characters,
                       document::SharedAlphabet alphabet)
    : font_(font), raw_(QRawFont::fromFont(font)), encoding_(encoding),
      alphabet_(document::isUnicode(encoding) ? std::move(alphabet) : nullptr),
      table_(&toUnicodeTable(encoding)) {
    const auto& unicode = this->alphabet();
    QString chars(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b) {
        chars[b] = QChar(unicode[static_cast<std::size_t>(b)]);
    }
    const QFontMetricsF metrics(font);
    ascent_ = metrics.ascent();
    cell_ = metrics.ascent() + metrics.descent();
    if (!raw_.isValid()) {
        return;
    }
    const QList<quint32> indexes = raw_.glyphIndexesForString(chars);
    if (indexes.size() != 256) {
        return;
    }
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(indexes);
    fonts_ = {raw_};
    for (int b = 0; b < 256; ++b) {
        const auto i = static_cast<std::size_t>(b);
        glyphs_[i] = indexes[b];
        advances_.units[i] = units(advances.size() == 256 ? advances[b].x() : 0.0);
        // A character the font lacks is drawn, and measured, as its UTF-8 reading would, in a
        // code page and in an alphabet alike, so that lines made for one hold for the other.
        QRawFont raw;
        std::uint32_t glyph = 0;
        if (indexes[b] == 0 && fallsBack(unicode[i]) &&
            fallbackGlyph(font_, unicode[i], raw, glyph)) {
            auto f = static_cast<std::size_t>(std::find(fonts_.begin(), fonts_.end(), raw) -
                                              fonts_.begin());
            if (f == fonts_.size()) {
                fonts_.push_back(raw);
            }
            glyphs_[i] = glyph;
            byteFonts_[i] = static_cast<std::uint32_t>(f);
            const QList<QPointF> measured = raw.advancesForGlyphIndexes({glyph});
            advances_.units[i] = units(measured.isEmpty() ? 0.0 : measured.front().x());
        }
    }
    if (holdsUtf8()) {
        chars_ =
            characters ? std::move(characters) : std::make_shared<const document::CharacterSet>();
        buildPlane();
    }
}

// ASCII and U+FFFD always, and every character the text holds: from the font when it has
// them, else from the fallback, exactly as in the code pages. Characters the text does not hold
// measure as U+FFFD.
void GlyphTable::buildPlane() {
    auto wide = std::make_shared<std::vector<WideGlyph>>(0x10000);
    auto advances = std::make_shared<document::WideAdvances>();
    fonts_ = {raw_};
    QString wanted;
    for (char16_t c = 0; c < 0x80; ++c) {
        wanted.append(QChar(c));
    }
    wanted.append(QChar(0xFFFD));
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c != 0xFFFD && chars_->has(c) && !QChar::isSurrogate(c)) {
            wanted.append(QChar(static_cast<char16_t>(c)));
        }
    }
    const QList<quint32> primary = raw_.glyphIndexesForString(wanted);
    if (primary.size() != wanted.size()) {
        return;
    }
    // Per font: the characters it gives and their glyphs, measured together.
    std::vector<std::vector<char16_t>> taken(1);
    std::vector<QList<quint32>> glyphs(1);
    for (qsizetype k = 0; k < wanted.size(); ++k) {
        const char16_t c = wanted.at(k).unicode();
        QRawFont raw;
        std::uint32_t glyph = primary[k];
        std::size_t f = 0;
        if (glyph == 0 && fallsBack(c) && fallbackGlyph(font_, c, raw, glyph)) {
            f = static_cast<std::size_t>(std::find(fonts_.begin(), fonts_.end(), raw) -
                                         fonts_.begin());
            if (f == fonts_.size()) {
                fonts_.push_back(raw);
                taken.emplace_back();
                glyphs.emplace_back();
            }
        }
        (*wide)[c] = {glyph, static_cast<std::uint32_t>(f)};
        taken[f].push_back(c);
        glyphs[f].push_back(glyph);
    }
    for (std::size_t f = 0; f < fonts_.size(); ++f) {
        const QList<QPointF> measured = fonts_[f].advancesForGlyphIndexes(glyphs[f]);
        for (std::size_t k = 0; k < taken[f].size(); ++k) {
            const auto q = static_cast<qsizetype>(k);
            advances->units[taken[f][k]] = units(q < measured.size() ? measured[q].x() : 0.0);
        }
    }
    const std::uint32_t replacement = advances->units[0xFFFD];
    const WideGlyph replacementGlyph = (*wide)[0xFFFD];
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c != 0xFFFD && !chars_->has(c)) {
            advances->units[c] = replacement;
            (*wide)[c] = replacementGlyph;
        }
    }
    advances->max = *std::max_element(advances->units.begin(), advances->units.end());
    advances->shaper = std::make_shared<ShapedLines>(font_);
    advances_.wide = std::move(advances);
    wide_ = std::move(wide);
}

} // namespace kvaros::platform
