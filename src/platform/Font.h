#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace kvaros::platform {

// a * b / c rounded to the nearest whole number, an exact half away from zero.
int MulDiv(int a, int b, int c);

struct FontStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const FontStyle&) const = default;
};

inline constexpr int kDefaultCharset = 1;

// A font as the window describes it: a face name, a pixel height (negative: the character
// height without internal leading) and the point size tied to it at the screen's pixels
// per inch. Setting Size stores the height it gives; reading Size converts it back.
class Font {
public:
    explicit Font(int pixelsPerInch = 96) : ppi_(pixelsPerInch) {}

    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -11;
    FontStyle Style;
    QColor Color = QColor(Qt::black);
    int Charset = kDefaultCharset;

    int pixelsPerInch() const { return ppi_; }
    int Size() const { return -MulDiv(Height, 72, ppi_); }
    void setSize(int points) { Height = -MulDiv(points, ppi_, 72); }

    // The face as the toolkit draws it: no kerning, so that a drawn line is exactly as wide
    // as the sum of its measured characters, and grayscale antialiasing, which stays right
    // when the page is turned.
    QFont toQFont() const;

    bool operator==(const Font&) const = default;

private:
    int ppi_;
};

// The screen's vertical pixels per inch, read once.
int screenPixelsPerInch();

} // namespace kvaros::platform
