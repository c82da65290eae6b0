#include "ShapedLine.h"

#include <QTextOption>

#include <cmath>
#include <limits>

namespace kvaros::platform {

void layOutShapedLine(QTextLayout& layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

std::uint64_t shapedWidthUnits(const QTextLayout& layout) {
    if (layout.lineCount() == 0) {
        return 0;
    }
    const double w = layout.lineAt(0).naturalTextWidth();
    return static_cast<std::uint64_t>(std::llround(std::max(0.0, w) * document::kUnitsPerPixel));
}

std::uint64_t ShapedLines::width(const char* text, std::size_t size) const {
    QTextLayout layout(QString::fromUtf8(text, static_cast<qsizetype>(size)), font_);
    layOutShapedLine(layout);
    return shapedWidthUnits(layout);
}

} // namespace kvaros::platform
