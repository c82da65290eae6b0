#pragma once

#include <Font.h>
#include <PageRenderer.h>

#include <QImage>

#include <string>
#include <vector>

namespace kvaros::render {

inline const QColor kPage(0xF0, 0xF0, 0xF0);

inline platform::Font arial(int points, bool underline = false) {
    platform::Font font(96);
    font.Name = QStringLiteral("Arial");
    font.setSize(points);
    font.Style.underline = underline;
    return font;
}

struct Page {
    QImage image;
    PageRenderer::View view;
};

inline Page compose(PageRenderer& renderer, const std::vector<std::string>& lines, int width,
                    int height, int angle, int step) {
    Page page;
    page.view.width = width;
    page.view.height = height;
    page.view.angle = angle;
    page.view.lineStep = step;
    const int extent = angle == 90 || angle == 270 ? width : height;
    page.view.lines = extent / step - 1;
    page.view.stored = static_cast<std::int64_t>(lines.size());
    page.view.page = kPage;
    renderer.compose(
        page.view,
        [&lines](std::int64_t i) { return std::string_view(lines[static_cast<std::size_t>(i)]); },
        page.image);
    return page;
}

inline QImage plain(QImage image) {
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace kvaros::render
