// crisp-check IMAGE X Y W H RATIO: whether the region of a screenshot was drawn at the
// device pixel ratio or is a page drawn at 1 and enlarged by repeating pixels. Enlarged by
// 2, every aligned 2 x 2 block is one colour; by 1.5, two of every three rows and columns
// repeat. For each way the blocks can align, it prints the share of the blocks that touch
// ink and are not one colour; a crisp page has a large share at every alignment.
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: crisp-check IMAGE X Y W H RATIO\n");
        return 2;
    }
    const QImage image =
        QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QRect region =
        QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]))
            .intersected(image.rect());
    const double ratio = std::atof(argv[6]);
    if (image.isNull() || region.width() < 10 || region.height() < 10) {
        std::fprintf(stderr, "no image or an empty region\n");
        return 2;
    }
    // Blocks of 2 x 2 pixels repeat every `period` pixels in each direction.
    const int period = ratio == 2.0 ? 2 : 3;
    double least = 1.0;
    for (int ay = 0; ay < period; ++ay) {
        for (int ax = 0; ax < period; ++ax) {
            long inked = 0;
            long mixed = 0;
            for (int y = region.top() + ay; y + 1 <= region.bottom(); y += period) {
                for (int x = region.left() + ax; x + 1 <= region.right(); x += period) {
                    const QRgb p[4] = {image.pixel(x, y), image.pixel(x + 1, y),
                                       image.pixel(x, y + 1), image.pixel(x + 1, y + 1)};
                    const bool ink = std::any_of(p, p + 4, [](QRgb c) { return qGray(c) < 160; });
                    if (!ink) {
                        continue;
                    }
                    ++inked;
                    mixed += std::any_of(p, p + 4, [&](QRgb c) { return c != p[0]; }) ? 1 : 0;
                }
            }
            const double share =
                inked == 0 ? 0.0 : static_cast<double>(mixed) / static_cast<double>(inked);
            std::printf("alignment %d,%d: %ld inked blocks, %.3f not one colour\n", ax, ay, inked,
                        share);
            least = std::min(least, inked < 200 ? 0.0 : share);
        }
    }
    std::printf("least %.3f\n", least);
    return 0;
}
