#include "Form1.h"

#include "ClientArea.h"
#include "FullScreen.h"

#include <FitFont.h>
#include <PageRenderer.h>
#include <PageRules.h>
#include <PageSurface.h>
#include <RichEdit.h>
#include <TurnedPanel.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace kvaros {

TForm1* Form1 = nullptr;

namespace {

// The window face colour of the classic desktop, for the page and the panels.
const QColor kBtnFace(0xF0, 0xF0, 0xF0);

QRect rectOf(const navigation::Box& box) {
    return {box.left, box.top, box.width, box.height};
}

} // namespace

TForm1::TForm1(platform::Dialogs& dialogs, int pixelsPerInch)
    : FontDialog1Font(pixelsPerInch), dialogs_(dialogs), ppi_(pixelsPerInch) {
    Form1 = this;
    FontDialog1Font.setSize(8);
    setWindowTitle(QStringLiteral("Кварос 8-)"));
    QPalette face = palette();
    face.setColor(QPalette::Window, kBtnFace);
    face.setColor(QPalette::Button, kBtnFace);
    setPalette(face);
    platform::Font windowFont(ppi_);
    setFont(windowFont.toQFont());

    createMenu();
    createComponents();
    // All eleven items stay on the bar down to the smallest window.
    platform::fitMenuBarFont(MainMenu1, client_->minimumWidth());
    FormCreate(this);
    installFullScreenKey(*this);
    installAccessibility();
    qApp->installEventFilter(this);
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

QWidget* TForm1::client() const {
    return client_;
}

void TForm1::resizeClient(navigation::Extent size) {
    resize(size.width, size.height + menuBar()->sizeHint().height());
    QApplication::processEvents();
    if (client_->height() != size.height) {
        resize(size.width, height() + (size.height - client_->height()));
        QApplication::processEvents();
    }
}

QColor TForm1::pageColour() const {
    return kBtnFace;
}

void TForm1::createComponents() {
    client_ = new ClientArea(this);
    const navigation::Extent smallest = navigation::clientForOuter(navigation::kMinimumOuter);
    client_->setMinimumSize(smallest.width, smallest.height);
    client_->setAutoFillBackground(true);
    setCentralWidget(client_);

    PaintBox1 = new platform::PageSurface(client_);
    PaintBox1->setGeometry(0, 0, 553, 185);

    RichEdit1 = new TRichEdit(client_, ppi_);
    RichEdit1->setLeft(0);
    RichEdit1->setTop(192);
    RichEdit1->setWidth(553);
    RichEdit1->setHeight(81);
    RichEdit1->OnKeyDown = [this](QObject* sender, std::uint16_t& key,
                                  Qt::KeyboardModifiers shift) {
        RichEdit1KeyDown(sender, key, shift);
    };

    ScrollBar1 = new platform::ScrollBar(Qt::Horizontal, client_);
    ScrollBar1->setGeometry(0, 280, 553, 17);
    ScrollBar2 = new platform::ScrollBar(Qt::Vertical, client_);
    ScrollBar2->setGeometry(561, 0, 16, 297);
    for (platform::ScrollBar* bar : {ScrollBar1, ScrollBar2}) {
        bar->OnScroll = [this](platform::ScrollBar* sender, int code, std::int32_t& pos) {
            ScrollBar2Scroll(sender, code, pos);
        };
    }

    createHelpPanel();
    createSearchPanel();
    createWaitNotice();

    // Tab order of the window: the store first, so that it takes the focus at start.
    QWidget::setTabOrder(RichEdit1, ScrollBar1);
    QWidget::setTabOrder(ScrollBar1, ScrollBar2);
    // Each panel keeps its own order inside its host.
    QWidget::setTabOrder(ScrollBar2, hosts_[0]);
    QWidget::setTabOrder(hosts_[0], hosts_[1]);
    QWidget::setTabOrder(hosts_[1], hosts_[2]);
    QWidget::setTabOrder(Edit1, Button2);
    QWidget::setTabOrder(Button2, Button3);
    QWidget::setTabOrder(Button3, Button4);
    RichEdit1->setFocus(Qt::OtherFocusReason);

    // Files dropped anywhere on the window open; the text fields must not take them as text.
    setAcceptDrops(true);
    for (QWidget* field : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2),
                           static_cast<QWidget*>(Edit1)}) {
        field->setAcceptDrops(false);
    }

    client_->OnResize = [this] { FormResize(this); };

    // The menu bar takes the focus while it is used from the keyboard; it is never the
    // control the keys are given back to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now != MainMenu1 && now->window() == this) {
            readingFocus_ = now;
        }
    });
}

void TForm1::createMenu() {
    MainMenu1 = menuBar();
    N1 = MainMenu1->addMenu(QStringLiteral("Файл"));
    N2 = N1->addAction(QStringLiteral("Открыть"));
    createEncodingMenu();
    N3 = N1->addAction(QStringLiteral("Выход"));
    N11 = MainMenu1->addAction(QStringLiteral("Нормально"));
    N4 = MainMenu1->addAction(QStringLiteral("Влево"));
    N5 = MainMenu1->addAction(QStringLiteral("Вправо"));
    N6 = MainMenu1->addAction(QStringLiteral("Вверх ногами"));
    N9 = MainMenu1->addAction(QStringLiteral("  +"));
    N8 = MainMenu1->addAction(QStringLiteral("Шрифт"));
    N10 = MainMenu1->addAction(QStringLiteral("--  "));
    N13 = MainMenu1->addAction(QStringLiteral("Поиск"));
    N12 = MainMenu1->addAction(QStringLiteral("Помощь"));
    N7 = MainMenu1->addAction(QStringLiteral("Выход"));

    const auto bind = [this](QAction* item, void (TForm1::*handler)(QObject*)) {
        connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    };
    bind(N2, &TForm1::N2Click);
    bind(N3, &TForm1::N3Click);
    bind(N11, &TForm1::N11Click);
    bind(N4, &TForm1::N4Click);
    bind(N5, &TForm1::N5Click);
    bind(N6, &TForm1::N6Click);
    bind(N9, &TForm1::N9Click);
    bind(N8, &TForm1::N8Click);
    bind(N10, &TForm1::N10Click);
    bind(N13, &TForm1::N13Click);
    bind(N12, &TForm1::N12Click);
    bind(N7, &TForm1::N7Click);
}

QWidget* TForm1::createPanel(const QRect& bounds) {
    // The host takes it into its scene, which wants a widget of its own.
    auto* panel = new QFrame;
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    panel->setPalette(palette());
    panel->setFont(font());
    panel->hide();
    hosts_.push_back(new platform::TurnedPanel(panel, bounds, client_));
    return panel;
}

platform::TurnedPanel* TForm1::panelHost(const QWidget* panel) const {
    for (platform::TurnedPanel* host : hosts_) {
        if (host->panel() == panel) {
            return host;
        }
    }
    return nullptr;
}

void TForm1::PlacePanels() {
    const navigation::Extent page{PaintBox1->width(), PaintBox1->height()};
    for (platform::TurnedPanel* host : hosts_) {
        const QRect b = host->panel()->geometry();
        const navigation::Box place =
            navigation::panelPlace({b.x(), b.y(), b.width(), b.height()}, Angle, page);
        host->place(Angle, rectOf(place).translated(PaintBox1->pos()));
    }
}

void TForm1::createWaitNotice() {
    Panel3 = createPanel(QRect(24, 16, 225, 113));
    Memo2 = new QPlainTextEdit(Panel3);
    Memo2->setGeometry(8, 8, 209, 97);
    // Inside the memo's frame, below its two lines; shown only while a load runs past the pause.
    ProgressBar1 = new QProgressBar(Panel3);
    ProgressBar1->setGeometry(16, 77, 193, 20);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setFormat(QStringLiteral("%p %"));
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->hide();
}

void TForm1::FormCreate(QObject*) {
    platform::Font font = RichEdit1->Font();
    font.Name = QStringLiteral("Arial");
    RichEdit1->setFont(font);
    LineCount = 0;
    TopLine = 0;
    Angle = 0;
    ScrollBar1->hide();
    ScrollBar2->show();
    SizeStoreForAngle(0);
}

// A resize whose wrap fails keeps the lines in force, as every failed re-wrap does, and the
// page never shows one wider than itself: where the lines fit, the page takes the window's new
// size and shows as many of them as it holds; where they are wider, the window goes back to as
// wide as they are. The next resize tries the wrap again.
void TForm1::FormResize(QObject*) {
    const navigation::WindowGeometry g =
        navigation::windowGeometry({client_->width(), client_->height()}, Angle);
    const auto layOut = [this, &g](int storeWidth) {
        return [this, &g, storeWidth] {
            RichEdit1->setTop(10000);
            RichEdit1->setLeft(0);
            PaintBox1->setGeometry(rectOf(g.paintArea));
            RichEdit1->setWidth(storeWidth);
            RichEdit1->setHeight(g.storeOnResize.height);
            ScrollBar1->setGeometry(rectOf(g.horizontalBar));
            ScrollBar2->setGeometry(rectOf(g.verticalBar));
        };
    };
    bool laidOut = Rewrap(layOut(g.storeOnResize.width), PlaceRule::Keep, QString(), Report::Later);
    PlacePanels();
    if (!laidOut) {
        const int kept = RichEdit1->Width();
        if (kept > g.storeOnResize.width) {
            // Once this size notice is done: a resize from inside it is undone by its end.
            QTimer::singleShot(0, this, [this] {
                const navigation::WindowGeometry now =
                    navigation::windowGeometry({client_->width(), client_->height()}, Angle);
                const int missing = RichEdit1->Width() - now.storeOnResize.width;
                if (missing > 0) {
                    // A turned page wraps along the window's height.
                    const bool turned = Angle == 90 || Angle == 270;
                    resize(width() + (turned ? 0 : missing), height() + (turned ? missing : 0));
                }
            });
            return;
        }
        // The width in force, so nothing is wrapped and this cannot fail.
        laidOut = Rewrap(layOut(kept), PlaceRule::Keep, QString(), Report::Later);
        PlacePanels();
    }
    if (!laidOut) {
        return;
    }
    resizing_ = true;
    DrawPage();
    resizing_ = false;
}

void TForm1::SizeStoreForAngle(std::int32_t angle) {
    const navigation::Extent store =
        navigation::storeForAngle({PaintBox1->width(), PaintBox1->height()}, angle);
    RichEdit1->setWidth(store.width);
    RichEdit1->setHeight(store.height);
}

void TForm1::FocusActiveBar() {
    if (Angle == 0 || Angle == 180) {
        ScrollBar2->setFocus(Qt::OtherFocusReason);
    }
    if (Angle == 90 || Angle == 270) {
        ScrollBar1->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::TakeFocusBack() {
    QWidget* target = readingFocus_;
    if (target == nullptr || target->isHidden() || !target->isEnabled() ||
        !target->isVisibleTo(this)) {
        target = RichEdit1;
    }
    target->setFocus(Qt::OtherFocusReason);
}

// Before the dialog, so that the menu bar leaves its keyboard mode and the dialog hands the
// focus back to the page; after it, because the toolkit gives it back to the menu bar when the
// dialog was opened from there.
void TForm1::RunDialog(const std::function<void()>& dialog) {
    TakeFocusBack();
    dialog();
    TakeFocusBack();
}

void TForm1::N7Click(QObject*) {
    close();
}

void TForm1::N3Click(QObject*) {
    N7->trigger();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
}

std::int32_t TForm1::LineStep() const {
    return 1 - RichEdit1->Font().Height;
}

std::int32_t TForm1::PageExtent() const {
    return RichEdit1->Height();
}

std::int32_t TForm1::LinesPerPage() const {
    return navigation::linesPerPage(PageExtent(), LineStep());
}

platform::ScrollBar* TForm1::ActiveBar() const {
    return Angle == 90 || Angle == 270 ? ScrollBar1 : ScrollBar2;
}

// The store counts in 64 bits; the window's count is 32-bit and the wrap refuses more lines.
void TForm1::Recount() {
    RichEdit1->wrap();
    LineCount = static_cast<std::int32_t>(
        std::min<std::int64_t>(RichEdit1->lineCount(), std::numeric_limits<std::int32_t>::max()));
    ScrollBar1->setMax(LineCount);
    ScrollBar2->setMax(LineCount);
}

void TForm1::PlaceBarsForTopLine() {
    const std::int32_t position = navigation::barPositionOfTopLine(Angle, TopLine, LineCount);
    ScrollBar1->setPosition(position);
    ScrollBar2->setPosition(position);
}

// Wheel messages go to the widget under the pointer; the window takes them all, whatever
// control is there or has the focus, so that the page always moves; only the help text under
// the pointer takes them for itself, and the page stays.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* wheel = static_cast<QWheelEvent*>(event);
        for (platform::TurnedPanel* host : hosts_) {
            if ((widget == host || host->isAncestorOf(widget)) &&
                host->keepsWheelAt(widget->mapTo(host, wheel->position().toPoint()))) {
                return false;
            }
        }
        HandleWheel(wheel->angleDelta().y());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kvaros
