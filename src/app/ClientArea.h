#pragma once

#include <QWidget>

#include <functional>

namespace kvaros {

// The window's client area below the menu bar. Children are placed by hand, as the layout
// code says, so it reports each size notice instead of laying anything out itself.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {}

    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kvaros
