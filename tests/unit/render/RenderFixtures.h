#pragma once

#include <Font.h>
#include <PageRenderer.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>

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

// How a page differs from a reference page of the same text. Over the ink (pixels darker than
// 200 in either page): the mean difference in grey levels, and the share of pixels more than 40
// levels from the reference at the same place and its 8 neighbours; worst is the largest such
// distance over the whole page.
struct InkDifference {
    double mean = 0;
    double farShare = 0;
    long ink = 0;
    int worst = 0;
};

inline InkDifference compareInk(const QImage& page, const QImage& reference) {
    InkDifference d;
    double inkDifference = 0;
    long far = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const int a = qGray(page.pixel(x, y));
            const int r = qGray(reference.pixel(x, y));
            int nearest = 255;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint q(x + dx, y + dy);
                    if (reference.rect().contains(q)) {
                        nearest = std::min(nearest, std::abs(qGray(reference.pixel(q)) - a));
                    }
                }
            }
            d.worst = std::max(d.worst, nearest);
            far += nearest > 40 ? 1 : 0;
            if (a < 200 || r < 200) {
                inkDifference += std::abs(a - r);
                ++d.ink;
            }
        }
    }
    d.mean = d.ink == 0 ? 0 : inkDifference / static_cast<double>(d.ink);
    d.farShare = d.ink == 0 ? 0 : static_cast<double>(far) / static_cast<double>(d.ink);
    return d;
}

} // namespace kvaros::render
