#include "FullScreen.h"

#include <QEvent>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace kvaros {

namespace {

// A window manager answers a state request late, and the toolkit judges each new request
// against the last state it heard of. Presses faster than the answers would then ask for
// changes from a state long gone (even "not maximised" from a full screen it reported without
// the maximised flag), and the count of presses would be lost. So the presses only say what
// the reader wants; one request at a time goes out, the next once the last is answered.
class FullScreenKey : public QObject {
public:
    explicit FullScreenKey(QWidget& form) : QObject(&form), form_(form) {
        // A manager that never answers (there is none, or it has no full screen) must not
        // hold the key up for good; the next press starts from the state the window has.
        giveUp_.setSingleShot(true);
        giveUp_.setInterval(3000);
        connect(&giveUp_, &QTimer::timeout, this, [this] { waiting_ = false; });
    }

    bool pending() const { return waiting_ || answerQueued_; }

    void press() {
        watch();
        if (!waiting_) {
            const Qt::WindowStates now = form_.windowState();
            wanted_ = now.testFlag(Qt::WindowFullScreen);
            if (!wanted_) {
                // Settled outside full screen: this is the state F11 comes back to.
                maximisedBefore_ = now.testFlag(Qt::WindowMaximized);
                normalBefore_ = maximisedBefore_ ? QRect() : form_.geometry();
            }
        }
        wanted_ = !wanted_;
        if (!waiting_) {
            request();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The spontaneous ones are the window system's answers; the toolkit sends its own
        // at each request. The window takes the answer in after this filter, so it is acted
        // on once that is done.
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            event->spontaneous() && waiting_ && !answerQueued_ &&
            isAsAsked(window_->windowStates(), askedFull_)) {
            giveUp_.stop();
            answerQueued_ = true;
            QMetaObject::invokeMethod(this, &FullScreenKey::answered, Qt::QueuedConnection);
        }
        return false;
    }

private:
    Qt::WindowStates target() const {
        Qt::WindowStates state = maximisedBefore_ ? Qt::WindowMaximized : Qt::WindowNoState;
        if (wanted_) {
            state |= Qt::WindowFullScreen;
        }
        return state;
    }

    // True when the window is as F11 puts it, full screen or not. Under full screen some
    // managers drop the maximised flag and keep it for afterwards.
    bool isAsAsked(Qt::WindowStates state, bool full) const {
        if (full) {
            return state.testFlag(Qt::WindowFullScreen);
        }
        return !state.testFlag(Qt::WindowFullScreen) &&
               state.testFlag(Qt::WindowMaximized) == maximisedBefore_;
    }

    void request() {
        const Qt::WindowStates now = form_.windowState();
        if (isAsAsked(now, wanted_)) {
            return;
        }
        waiting_ = true;
        askedFull_ = wanted_;
        giveUp_.start();
        form_.setWindowState(target() | (now & Qt::WindowActive));
    }

    void answered() {
        answerQueued_ = false;
        waiting_ = false;
        if (!isAsAsked(form_.windowState(), wanted_)) {
            request(); // pressed again meanwhile
            return;
        }
        if (!wanted_ && normalBefore_.isValid() && form_.geometry() != normalBefore_) {
            form_.setGeometry(normalBefore_);
        }
    }

    // The native window may be made, or made again, after the key was installed.
    void watch() {
        QWindow* window = form_.windowHandle();
        if (window != window_) {
            if (window_ != nullptr) {
                window_->removeEventFilter(this);
            }
            window_ = window;
            if (window_ != nullptr) {
                window_->installEventFilter(this);
            }
        }
    }

    QWidget& form_;
    QPointer<QWindow> window_;
    QTimer giveUp_;
    bool wanted_ = false;    // full screen, as the last press asked
    bool waiting_ = false;   // a request not yet answered
    bool askedFull_ = false; // what that request asked for
    bool answerQueued_ = false;
    bool maximisedBefore_ = false;
    QRect normalBefore_; // the geometry to come back to, when not maximised
};

} // namespace

bool fullScreenRequestPending(const QWidget& form) {
    for (const QObject* child : form.children()) {
        if (const auto* key = dynamic_cast<const FullScreenKey*>(child)) {
            return key->pending();
        }
    }
    return false;
}

void installFullScreenKey(QWidget& form) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F11), &form);
    key->setContext(Qt::WindowShortcut);
    // A held key would flip the window back and forth.
    key->setAutoRepeat(false);
    auto* state = new FullScreenKey(form);
    QObject::connect(key, &QShortcut::activated, state, [state] { state->press(); });
}

} // namespace kvaros
