#include "Form1.h"

#include <QActionGroup>
#include <QMenu>

namespace kvaros {

namespace {

// What each item of "Кодировка" asks for; nothing for "Автоматически".
std::optional<document::Encoding> choiceOf(const TForm1& form, const QObject* item) {
    using document::Encoding;
    if (item == form.N16) {
        return Encoding::Windows1251;
    }
    if (item == form.N17) {
        return Encoding::Utf8;
    }
    if (item == form.N18) {
        return Encoding::Koi8R;
    }
    if (item == form.N19) {
        return Encoding::Ibm866;
    }
    if (item == form.N20) {
        return Encoding::Utf16LE; // the byte order comes from the mark or the text
    }
    return std::nullopt;
}

} // namespace

void TForm1::createEncodingMenu() {
    N14 = N1->addMenu(QStringLiteral("Кодировка"));
    auto* group = new QActionGroup(N14);
    group->setExclusive(true);
    QAction** items[] = {&N15, &N16, &N17, &N18, &N19, &N20};
    const QString captions[] = {QStringLiteral("Автоматически"), QStringLiteral("Windows-1251"),
                                QStringLiteral("UTF-8"),         QStringLiteral("KOI8-R"),
                                QStringLiteral("CP866"),         QStringLiteral("UTF-16")};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        QAction* item = N14->addAction(captions[i]);
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { EncodingClick(item); });
        *items[i] = item;
    }
    N15->setChecked(true);
}

// The shown file is read again as a new open of it, so the reader's place is kept, and at the
// angle it is shown at.
void TForm1::EncodingClick(QObject* Sender) {
    encodingChoice_ = choiceOf(*this, Sender);
    if (auto* item = qobject_cast<QAction*>(Sender)) {
        item->setChecked(true);
    }
    if (!shownFile_.empty()) {
        const std::string shown = shownFile_;
        OpenFile(shown, OpenAngle::Kept);
    }
}

} // namespace kvaros
