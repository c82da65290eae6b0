/*
 * Builds the help panel, fills it with its text, and shows or hides it on command. The text is one
 * list of hard-broken lines, and both the memo's content and the fitting of its font come from it.
 * createHelpPanel has to run before either click handler, since both work through the Panel1 it
 * sets. Showing the panel only reveals it, while closing it also redraws the page and hands over
 * the focus.
 */
#include "Form1.h"

#include <FitFont.h>
#include <TurnedPanel.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kvaros {

namespace {

// Only the height and the weight are set; the rest stays as the Font constructor leaves it for
// this ppi.
QFont panelFont(int ppi, int height, bool bold) {
    platform::Font font(ppi);
    font.Height = height;
    font.Style.bold = bold;
    return font.toQFont();
}

} // namespace

// The help text, line for line; lines 1, 3, 6 and 9 end with a space.
QString helpText() {
    // An empty QString gives a blank line. KVAROS_VERSION must be a quoted string literal, because
    // QStringLiteral takes nothing else.
    const QStringList lines = {
        QStringLiteral("Люблю, знаете ли, почитать.. лежа на боку. А монитор у меня - не "),
        QStringLiteral("крутится, а видеокарта у меня не перенастраивается.."),
        QStringLiteral("Эта программа позволяет загружать тексты и визуально "),
        QStringLiteral("переворачивать их при просмотре."),
        QString(),
        QStringLiteral("Программа работает только с ТЕКСТОВЫМИ файлами в "),
        QStringLiteral("Win-кодировке."),
        QString(),
        QStringLiteral("При удачном поиске текст сместится так, что искомое слово будет "),
        QStringLiteral("в самой верхней строке."),
        QString(),
        QStringLiteral("Кварос, версия %1, декабрь 2026 г.").arg(QStringLiteral(KVAROS_VERSION)),
        QStringLiteral("Кодировку текста (Windows-1251, UTF-8, KOI8-R, CP866 или"),
        QStringLiteral("UTF-16) программа узнаёт сама; выбрать её вручную можно"),
        QStringLiteral("в меню «Файл» → «Кодировка»."),
        QStringLiteral("Файл можно открыть, перетащив его в окно."),
        QString(),
        QStringLiteral("Клавиши при любом повороте страницы ведут по тексту:"),
        QStringLiteral("Вниз и Вверх — на строку вперёд и назад,"),
        QStringLiteral("Page Down и Page Up — на страницу, колесо мыши — на пять"),
        QStringLiteral("строк; F11 — во весь экран и обратно."),
        QString(),
        QStringLiteral("Об ошибках: https://github.com/kvaros/kvaros/issues"),
    };
    // No newline follows the last line, so splitting at newlines gives back exactly this list.
    return lines.join(QLatin1Char('\n'));
}

void TForm1::createHelpPanel() {
    Panel1 = createPanel(QRect(40, 16, 481, 169));

    Label1 = new QLabel(QStringLiteral("Помощь"), Panel1);
    Label1->setGeometry(8, 4, 105, 17);
    Label1->setFont(panelFont(ppi_, -13, true));

    Button1 = new QPushButton(QStringLiteral("X"), Panel1);
    Button1->setGeometry(456, 4, 17, 17);
    Button1->setFont(panelFont(ppi_, -11, true));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });

    Memo1 = new QPlainTextEdit(Panel1);
    // The right edge, 8 + 465 = 473, meets that of Button1 (456 + 17) and leaves a margin of 8 in
    // the panel's 481.
    Memo1->setGeometry(8, 24, 465, 137);
    Memo1->setFont(panelFont(ppi_, -13, false));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setPlainText(helpText());
    // The lines have hard breaks; none may wrap, whatever face the desktop gives for the font.
    platform::fitLinesToMemo(Memo1, helpText().split(QLatin1Char('\n')));
    QWidget::setTabOrder(Button1, Memo1);
    panelHost(Panel1)->keepWheelOver(Memo1);
}

void TForm1::N12Click(QObject*) {
    Panel1->show();
}

// The focus is set last, after hiding, which may itself move it if it was inside the panel.
void TForm1::Button1Click(QObject*) {
    Panel1->hide();
    DrawPage();
    FocusActiveBar();
}

} // namespace kvaros
