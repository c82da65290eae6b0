// draw: the real window on the offscreen platform, a page of the size and device pixel ratio
// asked for (1920 x 1080 at 1 unless told), DrawPage and wheel notches timed at each angle,
// beside a plain QPainter::drawText page of the same lines, size, ratio and angle; and the
// frames: from a key or wheel event to the backing store holding the page.
#include "BenchCommands.h"
#include "BenchWindow.h"
#include "ProcessStats.h"

#include <CodePage.h>
#include <Form1.h>
#include <PageRenderer.h>
#include <PageSurface.h>
#include <Parallel.h>
#include <RichEdit.h>

#include <QApplication>
#include <QBackingStore>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kvaros::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The window's backing store where it is an image, as on the raster platforms.
QImage* backingImage(const QWidget& widget) {
    QBackingStore* store = widget.window()->backingStore();
    QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
    return device != nullptr && device->devType() == QInternal::Image ? static_cast<QImage*>(device)
                                                                      : nullptr;
}

// The page's corner in the backing store, in device pixels.
QPoint pageCorner(const TForm1& form) {
    const QPoint at = form.PaintBox1->mapTo(form.PaintBox1->window(), QPoint(0, 0));
    const double ratio = form.PaintBox1->devicePixelRatioF();
    return {static_cast<int>(std::lround(at.x() * ratio)),
            static_cast<int>(std::lround(at.y() * ratio))};
}

// True when the backing store holds the composed page where the page surface is.
bool backingHoldsPage(const TForm1& form) {
    const QImage* held = backingImage(*form.PaintBox1);
    QImage page = form.PaintBox1->page().convertToFormat(QImage::Format_RGB32);
    if (held == nullptr) {
        return false;
    }
    QImage part =
        held->copy(QRect(pageCorner(form), page.size())).convertToFormat(QImage::Format_RGB32);
    part.setDevicePixelRatio(1);
    page.setDevicePixelRatio(1);
    return part == page;
}

// What a simple viewer does: clear the page and draw each line with QPainter::drawText, the
// painter turned for the angle, in the same font without kerning; with a window, the page is
// then drawn once into an image of the backing store's size and format, as its paint would.
// The lines are decoded before the clock starts.
double referencePage(const TForm1& form, int angle, std::int32_t top, QImage& image,
                     QImage* window = nullptr) {
    const int w = form.PaintBox1->width();
    const int h = form.PaintBox1->height();
    const double ratio = form.PaintBox1->devicePixelRatioF();
    const QSize device(static_cast<int>(std::ceil(w * ratio - 1e-9)),
                       static_cast<int>(std::ceil(h * ratio - 1e-9)));
    if (image.size() != device) {
        image = QImage(device, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
    }
    const platform::Font& font = form.RichEdit1->Font();
    const QFont qfont = font.toQFont();
    const double ascent = QFontMetricsF(qfont).ascent();
    std::vector<QString> lines;
    lines.reserve(static_cast<std::size_t>(std::max(form.LinesPerPage(), 0)));
    for (std::int32_t k = 0; k < form.LinesPerPage(); ++k) {
        // The store's own reading: its code page, its alphabet or UTF-8.
        lines.push_back(
            platform::decodeText(form.RichEdit1->lineText(top + k), form.RichEdit1->store()));
    }
    const auto start = Clock::now();
    image.fill(form.pageColour());
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    canvas.setFont(qfont);
    canvas.setPen(font.Color);
    switch (angle) {
    case 90:
        canvas.translate(0, h);
        canvas.rotate(-90);
        break;
    case 180:
        canvas.translate(w, h);
        canvas.rotate(180);
        break;
    case 270:
        canvas.translate(w, 0);
        canvas.rotate(90);
        break;
    default:
        break;
    }
    const int step = form.LineStep();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        canvas.drawText(QPointF(0, static_cast<double>(k) * step + ascent), lines[k]);
    }
    canvas.end();
    if (window != nullptr) {
        QPainter shown(window);
        const QPointF corner = QPointF(pageCorner(form)) / window->devicePixelRatio();
        shown.drawImage(QRectF(corner, image.deviceIndependentSize()), image);
    }
    return millisecondsSince(start);
}

// The glyph atlas of a 60 point font at a ratio of 2, holding every byte at every angle.
double largestAtlasMiB(const TForm1& form) {
    platform::Font font = form.RichEdit1->Font();
    font.setSize(60);
    const platform::GlyphTable glyphs(font.toQFont());
    render::PageRenderer renderer(glyphs, font, 2.0);
    std::string all(256, ' ');
    for (int b = 0; b < 256; ++b) {
        all[static_cast<std::size_t>(b)] = static_cast<char>(b);
    }
    QImage image;
    for (const int angle : {0, 90, 180, 270}) {
        render::PageRenderer::View view;
        view.width = 1000;
        view.height = 1000;
        view.angle = angle;
        view.lines = 30;
        view.lineStep = 1 - font.Height;
        view.stored = 30;
        view.page = Qt::white;
        // Every byte on the page: line k starts at byte 8 k.
        renderer.compose(
            view,
            [&all](std::int64_t line) {
                return std::string_view(all).substr(static_cast<std::size_t>(line * 8 % 256));
            },
            image);
    }
    return static_cast<double>(renderer.atlasBytes()) / (1024.0 * 1024.0);
}

// What the reader waits for: from the key or wheel event to the backing store holding the
// new page, its paint included, at angle. A page of the key Page Down (lines not drawn
// before), a wheel notch, and the reference page of the same fresh lines with its one paint.
bool frames(TForm1& form, int angle, const BenchOptions& options) {
    const std::string a = std::to_string(angle);
    if (backingImage(*form.PaintBox1) == nullptr) {
        std::fprintf(stderr, "the window's backing store is no image\n");
        return false;
    }
    const std::int32_t page = std::max(form.LinesPerPage(), 1);
    const int count = options.draws / 4 + 1;
    kvaros::TopLine += (count + 4) * page;
    form.DrawPage();
    std::vector<double> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::int32_t before = kvaros::TopLine;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        const auto start = Clock::now();
        QApplication::sendEvent(form.RichEdit1, &press);
        keys.push_back(millisecondsSince(start));
        if (kvaros::TopLine == before) {
            std::fprintf(stderr, "Page Down did not move the page at %d\n", angle);
            return false;
        }
    }
    if (!backingHoldsPage(form)) {
        std::fprintf(stderr, "after Page Down the backing store does not hold the page\n");
        return false;
    }
    std::vector<double> wheels;
    wheels.reserve(static_cast<std::size_t>(options.notches));
    const QPointF inside(10, 10);
    for (int i = 0; i < options.notches; ++i) {
        QWheelEvent notch(inside, form.PaintBox1->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        const auto start = Clock::now();
        QApplication::sendEvent(form.PaintBox1, &notch);
        wheels.push_back(millisecondsSince(start));
    }
    if (!backingHoldsPage(form)) {
        std::fprintf(stderr, "after a notch the backing store does not hold the page\n");
        return false;
    }
    std::vector<double> references;
    references.reserve(static_cast<std::size_t>(count));
    QImage reference;
    // Taken now: the window may have made its backing store anew since.
    const QImage* held = backingImage(*form.PaintBox1);
    QImage window(held->size(), held->format());
    window.setDevicePixelRatio(held->devicePixelRatio());
    for (int i = 0; i < count; ++i) {
        references.push_back(
            referencePage(form, angle, kvaros::TopLine + (i + 1) * page, reference, &window));
    }
    printFigure(("frame_ms_" + a).c_str(), median(keys));
    printFigure(("frame_max_ms_" + a).c_str(), quantile(keys, 1));
    printFigure(("frame_wheel_ms_" + a).c_str(), median(wheels));
    printFigure(("frame_wheel_max_ms_" + a).c_str(), quantile(wheels, 1));
    printFigure(("reference_frame_ms_" + a).c_str(), median(references));
    return true;
}

} // namespace

int runDraw(const std::string& file, const BenchOptions& options) {
    QuietDialogs dialogs;
    TForm1 form(dialogs, 96);
    form.show();
    form.resizeClient(navigation::clientForPaintArea({options.pageWidth, options.pageHeight}));
    const int pageW = form.PaintBox1->width();
    const int pageH = form.PaintBox1->height();
    printFigure("page_width", pageW);
    printFigure("page_height", pageH);
    printFigure("device_pixel_ratio", form.PaintBox1->devicePixelRatioF());
    if (pageW != options.pageWidth || pageH != options.pageHeight ||
        std::abs(form.PaintBox1->devicePixelRatioF() - options.scale) > 1e-6) {
        std::fprintf(stderr, "the page is %dx%d at %g, not %dx%d at %g\n", pageW, pageH,
                     form.PaintBox1->devicePixelRatioF(), options.pageWidth, options.pageHeight,
                     options.scale);
        return 1;
    }

    auto start = Clock::now();
    form.OpenFileByName(file);
    printFigure("open_ms", millisecondsSince(start));
    if (form.shownFileName() != file || !dialogs.messages.empty()) {
        std::fprintf(stderr, "the window did not open %s\n", file.c_str());
        return 1;
    }
    printFigure("line_count", kvaros::LineCount);
    printFigure("font_height", form.RichEdit1->Font().Height);

    for (const TurnStep& angle : kTurnSteps) {
        const std::string a = std::to_string(angle.degrees);
        start = Clock::now();
        (form.*angle.turn)(nullptr);
        printFigure(("turn_ms_" + a).c_str(), millisecondsSince(start));
        QApplication::processEvents();
        if (kvaros::Angle != angle.degrees) {
            std::fprintf(stderr, "the turn to %d did not take\n", angle.degrees);
            return 1;
        }
        printFigure(("lines_per_page_" + a).c_str(), form.LinesPerPage());

        std::vector<double> draws;
        draws.reserve(static_cast<std::size_t>(options.draws));
        for (int i = 0; i < options.draws; ++i) {
            start = Clock::now();
            form.DrawPage();
            draws.push_back(millisecondsSince(start));
        }
        printFigure(("draw_ms_" + a).c_str(), median(draws));
        // The same page again costs little: it is shown already. A page composed whole from
        // lines drawn before (two pages in turn), and one of lines never drawn, cost more.
        const std::int32_t home = kvaros::TopLine;
        const std::int32_t page = std::max(form.LinesPerPage(), 1);
        std::vector<double> jumps;
        std::vector<double> fresh;
        for (int i = 0; i < options.draws / 4 + 1; ++i) {
            kvaros::TopLine = home + (i % 2 == 0 ? page : 0);
            start = Clock::now();
            form.DrawPage();
            jumps.push_back(millisecondsSince(start));
        }
        for (int i = 0; i < options.draws / 4 + 1; ++i) {
            kvaros::TopLine = home + (i + 2) * page;
            start = Clock::now();
            form.DrawPage();
            fresh.push_back(millisecondsSince(start));
        }
        kvaros::TopLine = home;
        form.DrawPage();
        // The reference page of the same fresh lines, and the memory check of the first.
        std::vector<double> references;
        const int referenceDraws = options.draws / 4 + 1;
        references.reserve(static_cast<std::size_t>(referenceDraws));
        QImage reference;
        for (int i = 0; i < referenceDraws; ++i) {
            references.push_back(
                referencePage(form, angle.degrees, home + (i + 2) * page, reference));
        }
        const QImage& composed = form.PaintBox1->page();
        if (composed.size() != reference.size()) {
            std::fprintf(stderr, "the page is %dx%d device pixels, the reference %dx%d\n",
                         composed.width(), composed.height(), reference.width(),
                         reference.height());
            return 1;
        }
        printFigure(("draw_jump_ms_" + a).c_str(), median(jumps));
        printFigure(("draw_fresh_ms_" + a).c_str(), median(fresh));
        printFigure(("reference_ms_" + a).c_str(), median(references));
        printFigure(("draw_p90_ms_" + a).c_str(), quantile(draws, 0.9));
        printFigure(("draw_max_ms_" + a).c_str(), quantile(draws, 1));
        // Where a draw goes: clearing the page and showing it, the rest being the lines.
        std::vector<double> clears;
        std::vector<double> shows;
        for (int i = 0; i < options.draws / 4 + 1; ++i) {
            start = Clock::now();
            form.PaintBox1->beginPage(form.pageColour());
            clears.push_back(millisecondsSince(start));
            start = Clock::now();
            form.PaintBox1->present();
            shows.push_back(millisecondsSince(start));
        }
        printFigure(("draw_clear_ms_" + a).c_str(), median(clears));
        printFigure(("draw_present_ms_" + a).c_str(), median(shows));

        // Each notch moves five lines and draws five times.
        const std::int32_t topBefore = kvaros::TopLine;
        std::vector<double> notches;
        for (int i = 0; i < options.notches; ++i) {
            bool handled = false;
            start = Clock::now();
            form.FormMouseWheelDown(&form, Qt::NoModifier, QPoint(), handled);
            notches.push_back(millisecondsSince(start));
        }
        printFigure(("wheel_ms_" + a).c_str(), median(notches));
        printFigure(("wheel_max_ms_" + a).c_str(), quantile(notches, 1));
        printFigure(("wheel_lines_" + a).c_str(), kvaros::TopLine - topBefore);
        QApplication::processEvents();
        if (!frames(form, angle.degrees, options)) {
            return 1;
        }
    }
    printFigure("atlas_mib_60pt_scale2", largestAtlasMiB(form));
    printProcessFigures(document::resolveThreadCount(0));
    return 0;
}

} // namespace kvaros::bench
