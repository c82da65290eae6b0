#include "FitFont.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace kvaros::platform {

namespace {

// Below this a menu or a help text is no longer readable; nothing is made smaller.
constexpr int kSmallestPixels = 7;

} // namespace

QFont shrinkToFit(const QFont& font, int smallest, const std::function<bool(const QFont&)>& fits) {
    QFont candidate = font;
    if (fits(candidate)) {
        return candidate;
    }
    for (int pixels = QFontInfo(font).pixelSize() - 1; pixels > smallest; --pixels) {
        candidate.setPixelSize(pixels);
        if (fits(candidate)) {
            return candidate;
        }
    }
    candidate.setPixelSize(smallest);
    return candidate;
}

void fitMenuBarFont(QMenuBar* bar, int width) {
    bar->ensurePolished();
    // The bar's own font is the desktop's, not the window's, as on every other program's bar.
    const QFont desktop = QApplication::font(bar);
    bar->setFont(shrinkToFit(desktop, kSmallestPixels, [bar, width](const QFont& font) {
        bar->setFont(font);
        return bar->sizeHint().width() <= width;
    }));
}

void fitLinesToMemo(QPlainTextEdit* memo, const QStringList& lines) {
    memo->ensurePolished();
    // The width the memo lays its lines out in: inside the frame and beside the scroll bar,
    // less the document's margins and the room kept for the cursor.
    const QScrollBar* bar = memo->verticalScrollBar();
    const int barWidth =
        memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : bar->sizeHint().width();
    const qreal room = memo->width() - 2 * memo->frameWidth() - barWidth -
                       2 * memo->document()->documentMargin() - memo->cursorWidth();
    memo->setFont(shrinkToFit(memo->font(), kSmallestPixels, [&lines, room](const QFont& font) {
        const QFontMetricsF metrics(font);
        return std::all_of(lines.begin(), lines.end(), [&metrics, room](const QString& line) {
            return metrics.horizontalAdvance(line) <= room;
        });
    }));
}

} // namespace kvaros::platform
