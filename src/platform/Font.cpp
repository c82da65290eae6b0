/*
 * Converts the window's font description into a toolkit font and supplies the rounding and screen
 * resolution that point sizes rest on.
 */
#include "Font.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kvaros::platform {

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t num = static_cast<std::int64_t>(a) * b;
    const std::int64_t den = c;
    const bool negative = (num < 0) != (den < 0);
    const std::int64_t n = std::llabs(num);
    const std::int64_t d = std::llabs(den);
    // Adding half the divisor before dividing rounds to nearest: 3 * 1 / 2 gives (6 + 2) / 4 = 2.
    // The sign is put back afterwards, so -3 gives -2. The product is 64-bit so that it cannot
    // overflow.
    const std::int64_t q = (2 * n + d) / (2 * d);
    return static_cast<int>(negative ? -q : q);
}

QFont Font::toQFont() const {
    QFont font(Name);
    font.setStyleHint(QFont::SansSerif);
    // Height -11 becomes 11 pixels; zero or a positive height becomes 1, as the toolkit refuses
    // sizes below that.
    font.setPixelSize(std::max(1, -Height));
    font.setBold(Style.bold);
    font.setItalic(Style.italic);
    font.setUnderline(Style.underline);
    font.setStrikeOut(Style.strikeOut);
    font.setKerning(false);
    font.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

int screenPixelsPerInch() {
    static const int ppi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int value = screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : 96;
        return value > 0 ? value : 96;
    }();
    return ppi;
}

} // namespace kvaros::platform
