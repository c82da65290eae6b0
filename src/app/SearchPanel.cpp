#include "Form1.h"

#include <Canonical.h>
#include <CodePage.h>
#include <RichEdit.h>
#include <Search.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvaros {

namespace {

// The line search in the store's own alphabet, or in UTF-8.
std::optional<std::int64_t> findLine(const document::TextStore& store, const QString& text,
                                     int direction, std::int64_t first, std::int64_t last) {
    search::Folds folds;
    folds.codePage.upper = platform::upperTable(store);
    const search::Direction way = direction > 0 ? search::Direction::Down : search::Direction::Up;
    // The plane's folding is a table of the whole plane, made on first use: only for UTF-8,
    // which the search composes itself.
    if (store.holdsUtf8()) {
        folds.plane = &platform::planeCaseFold();
        const std::optional<std::string> term = platform::encodeText(text, store);
        return term ? search::find(store, folds, *term, first, last, way) : std::nullopt;
    }
    // Bytes are never composed: the term is looked for in each of its spellings the alphabet
    // can write. A character the alphabet has not occurs in no line.
    const auto has = [&](char16_t c) {
        return platform::encodeText(QString(QChar(c)), store).has_value();
    };
    const std::u16string term(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<std::size_t>(text.size()));
    std::vector<std::string> spellings;
    for (const std::u16string& spelling : search::spellingsIn(term, has)) {
        if (auto bytes =
                platform::encodeText(QString(reinterpret_cast<const QChar*>(spelling.data()),
                                             static_cast<qsizetype>(spelling.size())),
                                     store)) {
            spellings.push_back(std::move(*bytes));
        }
    }
    return search::findAny(store, folds, spellings, first, last, way);
}

} // namespace

void TForm1::createSearchPanel() {
    Panel2 = createPanel(QRect(320, 40, 233, 81));

    platform::Font bold(ppi_);
    bold.Style.bold = true;
    bold.Height = -13;
    Label2 = new QLabel(QStringLiteral("Поиск :"), Panel2);
    Label2->setGeometry(8, 4, 57, 17);
    Label2->setFont(bold.toQFont());

    Label3 = new QLabel(QStringLiteral("..."), Panel2);
    Label3->setGeometry(72, 6, 129, 17);

    Edit1 = new QLineEdit(Panel2);
    Edit1->setGeometry(8, 24, 217, 21);
    // The label names the field for assistive technology.
    Label2->setBuddy(Edit1);

    Button2 = new QPushButton(QStringLiteral("Искать вверх"), Panel2);
    Button2->setGeometry(24, 48, 89, 25);
    Button3 = new QPushButton(QStringLiteral("Искать вниз"), Panel2);
    Button3->setGeometry(120, 48, 89, 25);
    bold.Height = -11;
    Button4 = new QPushButton(QStringLiteral("X"), Panel2);
    Button4->setGeometry(208, 4, 17, 17);
    Button4->setFont(bold.toQFont());
    // Neither Enter nor Escape in the field starts anything.
    for (QPushButton* button : {Button2, Button3, Button4}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
}

void TForm1::N13Click(QObject*) {
    Panel2->show();
    Label3->setText(QStringLiteral("..."));
}

void TForm1::Button4Click(QObject*) {
    Panel2->hide();
    DrawPage();
    FocusActiveBar();
}

void TForm1::Button3Click(QObject*) {
    Search(+1);
}

void TForm1::Button2Click(QObject*) {
    Search(-1);
}

// Both directions test the lines of a range from the top line on, not the top line itself;
// the bounds come from the count last taken. A found line goes to the top of the page.
void TForm1::Search(int direction) {
    Label3->setText(QString());
    const std::int64_t first = std::int64_t{TopLine} + direction;
    const std::int64_t last = direction > 0 ? std::int64_t{LineCount} : 0;
    std::optional<std::int64_t> found;
    if (direction > 0 ? first <= last : first >= last) {
        found = findLine(RichEdit1->store(), Edit1->text(), direction, first, last);
    }
    if (!found) {
        Label3->setText(QStringLiteral("Не найдено"));
        return;
    }
    const auto line = static_cast<std::int32_t>(*found);
    Label3->setText(QString::number(line) + QStringLiteral(" стр."));
    RichEdit1->setFocus(Qt::OtherFocusReason);
    TopLine = line;
    NotePlace();
    PlaceBarsForTopLine();
    DrawPage();
}

} // namespace kvaros
