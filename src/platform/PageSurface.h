#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace kvaros::platform {

// The paint area: the page is composed into an off-screen image and shown from it, so a window
// that is uncovered shows the page again instead of a blank.
class PageSurface : public QWidget {
public:
    explicit PageSurface(QWidget* parent);

    // The image to compose into, sized to the widget in device pixels at the screen's ratio
    // and cleared to colour unless the caller writes every pixel itself.
    QImage& beginPage(const QColor& colour, bool clear = true);
    const QImage& page() const { return image_; }
    enum class Timing {
        Now,       // painted before present() returns
        WithWindow // painted with the window's own repaint, as during a resize, where a
                   // synchronous paint would leave the rest of the window stale on screen
    };
    // Shows the image; one the widget has painted already, unchanged since, is not painted again.
    void present(Timing timing = Timing::Now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool copyToDevice(QPainter& painter) const;

    QImage image_;
    qint64 paintedKey_ = 0; // the image last painted, to skip painting it again
};

} // namespace kvaros::platform
