/*
 * Lets the user pick a face, style, size, effects and colour, with a live sample. The constructor
 * fills the lists, shows the initial font and only then connects the signals. From there typing
 * moves the list selection, a list pick rewrites the edit field, and both end in updateSample. The
 * controls themselves hold the choice: chosenFont reads them over a copy of the initial font, both
 * for the sample and for the caller after confirmation.
 */
#include "FontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace kvaros::platform {

namespace {

// These are only the sizes on offer; the edit field takes others up to kLargestSize.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kLargestSize = 512;

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(24, 12);
    pixmap.fill(colour);
    return {pixmap};
}

// The row whose text equals text regardless of case, or -1.
int rowNamed(const QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
    return found.isEmpty() ? -1 : list->row(found.constFirst());
}

void selectRow(QListWidget* list, int row) {
    // Signals are blocked because the list's selection handler copies the row into the edit field.
    // Without this, typing "Ar" would be replaced at once by the full name of the matched face.
    const QSignalBlocker quiet(list);
    if (row < 0) {
        // Both the current row and the selection are cleared, as chosenFont and the handlers go by
        // the selection.
        list->setCurrentRow(-1);
        list->clearSelection();
    } else {
        list->setCurrentRow(row);
        list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
    }
}

} // namespace

const std::array<FontDialog::NamedColour, 16>& FontDialog::colours() {
    static const std::array<NamedColour, 16> list = {{
        {QColor(0x00, 0x00, 0x00), "Чёрный"},
        {QColor(0x80, 0x00, 0x00), "Бордовый"},
        {QColor(0x00, 0x80, 0x00), "Зелёный"},
        {QColor(0x80, 0x80, 0x00), "Оливковый"},
        {QColor(0x00, 0x00, 0x80), "Тёмно-синий"},
        {QColor(0x80, 0x00, 0x80), "Фиолетовый"},
        {QColor(0x00, 0x80, 0x80), "Сине-зелёный"},
        {QColor(0x80, 0x80, 0x80), "Серый"},
        {QColor(0xC0, 0xC0, 0xC0), "Серебристый"},
        {QColor(0xFF, 0x00, 0x00), "Красный"},
        {QColor(0x00, 0xFF, 0x00), "Ярко-зелёный"},
        {QColor(0xFF, 0xFF, 0x00), "Жёлтый"},
        {QColor(0x00, 0x00, 0xFF), "Синий"},
        {QColor(0xFF, 0x00, 0xFF), "Фуксия"},
        {QColor(0x00, 0xFF, 0xFF), "Голубой"},
        {QColor(0xFF, 0xFF, 0xFF), "Белый"},
    }};
    return list;
}

QString FontDialog::styleCaption(bool bold, bool italic) {
    static const char* const captions[] = {"Обычный", "Курсив", "Полужирный", "Полужирный курсив"};
    // Italic counts 1 and bold 2, so bold italic is caption 3. buildLists, showFont and chosenFont
    // rely on the same numbering for the rows of the style list.
    return QString::fromUtf8(captions[(italic ? 1 : 0) + (bold ? 2 : 0)]);
}

FontDialog::FontDialog(Font initial, QWidget* parent)
    : QDialog(parent), initial_(std::move(initial)) {
    setWindowTitle(QStringLiteral("Шрифт"));

    familyEdit_ = new QLineEdit(this);
    familyList_ = new QListWidget(this);
    styleEdit_ = new QLineEdit(this);
    styleEdit_->setReadOnly(true);
    styleList_ = new QListWidget(this);
    sizeEdit_ = new QLineEdit(this);
    sizeEdit_->setValidator(new QIntValidator(1, kLargestSize, sizeEdit_));
    sizeList_ = new QListWidget(this);
    strikeOut_ = new QCheckBox(QStringLiteral("&Зачёркнутый"), this);
    underline_ = new QCheckBox(QStringLiteral("&Подчёркнутый"), this);
    colourList_ = new QComboBox(this);
    sample_ = new QLabel(this);
    sample_->setText(QStringLiteral("АаБбЯяZz"));
    sample_->setAlignment(Qt::AlignCenter);
    // The fixed size keeps a large font from stretching the dialog; the sample is cut off instead.
    sample_->setFixedSize(220, 64);
    sample_->setAutoFillBackground(true);
    // Names for scripts and tests that look at what the dialog shows.
    familyEdit_->setObjectName(QStringLiteral("family"));
    familyList_->setObjectName(QStringLiteral("families"));
    styleEdit_->setObjectName(QStringLiteral("style"));
    styleList_->setObjectName(QStringLiteral("styles"));
    sizeEdit_->setObjectName(QStringLiteral("size"));
    sizeList_->setObjectName(QStringLiteral("sizes"));
    strikeOut_->setObjectName(QStringLiteral("strikeOut"));
    underline_->setObjectName(QStringLiteral("underline"));
    colourList_->setObjectName(QStringLiteral("colour"));
    buildLists();

    // The buddy receives the focus when the caption's mnemonic is pressed. The style caption
    // points to the list, since the style field is read-only.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* caption = new QLabel(text, this);
        caption->setBuddy(buddy);
        return caption;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("&Шрифт:"), familyEdit_), 0, 0);
    grid->addWidget(label(QStringLiteral("&Начертание:"), styleList_), 0, 1);
    grid->addWidget(label(QStringLiteral("&Размер:"), sizeEdit_), 0, 2);
    grid->addWidget(familyEdit_, 1, 0);
    grid->addWidget(styleEdit_, 1, 1);
    grid->addWidget(sizeEdit_, 1, 2);
    grid->addWidget(familyList_, 2, 0);
    grid->addWidget(styleList_, 2, 1);
    grid->addWidget(sizeList_, 2, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    auto* effects = new QGroupBox(QStringLiteral("Видоизменение"), this);
    auto* effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(strikeOut_);
    effectsLayout->addWidget(underline_);
    effectsLayout->addWidget(label(QStringLiteral("&Цвет:"), colourList_));
    effectsLayout->addWidget(colourList_);
    auto* sampleBox = new QGroupBox(QStringLiteral("Образец"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);
    grid->addWidget(effects, 3, 0);
    grid->addWidget(sampleBox, 3, 1, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Needs the filled lists, and runs before the connections below so that half-set controls do
    // not trigger the handlers.
    showFont(initial_);

    connect(familyEdit_, &QLineEdit::textEdited, this, &FontDialog::familyTyped);
    // A pick in a list is its selection: a list that only takes the focus makes its first
    // row current without selecting it, and that must not change the font.
    const auto follow = [this](QListWidget* list, QLineEdit* edit) {
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list, edit] {
            const QList<QListWidgetItem*> picked = list->selectedItems();
            // An emptied selection leaves the edit field alone, so a typed name that matches no
            // row survives.
            if (!picked.isEmpty()) {
                edit->setText(picked.constFirst()->text());
            }
            updateSample();
        });
    };
    follow(familyList_, familyEdit_);
    follow(styleList_, styleEdit_);
    follow(sizeList_, sizeEdit_);
    // textEdited fires for the user's typing only, not for setText, so a list pick that fills the
    // field does not come back through sizeTyped or familyTyped.
    connect(sizeEdit_, &QLineEdit::textEdited, this, &FontDialog::sizeTyped);
    for (QCheckBox* box : {strikeOut_, underline_}) {
        connect(box, &QCheckBox::toggled, this, &FontDialog::updateSample);
    }
    connect(colourList_, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
    familyEdit_->setFocus(Qt::OtherFocusReason);
}

void FontDialog::buildLists() {
    for (const QString& family : QFontDatabase::families()) {
        // Private families are the platform's internal ones, not meant to be offered to users.
        if (!QFontDatabase::isPrivateFamily(family)) {
            familyList_->addItem(family);
        }
    }
    // With italic as the inner loop the rows come out as regular, italic, bold, bold italic,
    // matching rows 0 to 3 of styleCaption's numbering.
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            styleList_->addItem(styleCaption(bold, italic));
        }
    }
    for (const int size : kSizes) {
        sizeList_->addItem(QString::number(size));
    }
    for (const NamedColour& entry : colours()) {
        // The colour travels as the item's data, where showFont looks it up and chosenFont reads
        // it back; the caption is for display only.
        colourList_->addItem(swatch(entry.colour), QString::fromUtf8(entry.caption), entry.colour);
    }
}

// Every control shows the font as given; a face that is not installed keeps its name.
void FontDialog::showFont(const Font& font) {
    familyEdit_->setText(font.Name);
    selectRow(familyList_, rowNamed(familyList_, font.Name));
    const int style = (font.Style.italic ? 1 : 0) + (font.Style.bold ? 2 : 0);
    selectRow(styleList_, style);
    // Set by hand, because selectRow is silent and the list does not pass its text on.
    styleEdit_->setText(styleList_->item(style)->text());
    const QString size = QString::number(font.Size());
    sizeEdit_->setText(size);
    // A size that is not on the list, such as 13, leaves no row selected and stands in the edit
    // field alone.
    selectRow(sizeList_, rowNamed(sizeList_, size));
    strikeOut_->setChecked(font.Style.strikeOut);
    underline_->setChecked(font.Style.underline);
    int colour = colourList_->findData(font.Color);
    if (colour < 0) {
        // A colour that is not on the list stays what it is until another is picked.
        colourList_->addItem(swatch(font.Color), QStringLiteral("Другой"), font.Color);
        colour = colourList_->count() - 1;
    }
    colourList_->setCurrentIndex(colour);
    updateSample();
}

// Typing picks the first face that begins with the text; the style stays as it is.
void FontDialog::familyTyped(const QString& text) {
    int row = rowNamed(familyList_, text.trimmed());
    // A whole name goes before a mere beginning, so a complete name is not taken for a longer one.
    // Empty text is kept out, since every name begins with it and the first face would be picked.
    if (row < 0 && !text.trimmed().isEmpty()) {
        const QList<QListWidgetItem*> found =
            familyList_->findItems(text.trimmed(), Qt::MatchStartsWith);
        row = found.isEmpty() ? -1 : familyList_->row(found.constFirst());
    }
    selectRow(familyList_, row);
    updateSample();
}

void FontDialog::sizeTyped(const QString& text) {
    selectRow(sizeList_, rowNamed(sizeList_, text));
    updateSample();
}

// Runs after every change and rebuilds the sample from chosenFont, so the sample shows what
// confirming would return. It also turns the OK button off while the size is not a number or the
// face name is blank.
void FontDialog::updateSample() {
    const Font font = chosenFont();
    sample_->setFont(font.toQFont());
    QPalette colours = sample_->palette();
    colours.setColor(QPalette::WindowText, font.Color);
    sample_->setPalette(colours);
    bool sizeValid = false;
    sizeEdit_->text().toInt(&sizeValid);
    ok_->setEnabled(sizeValid && !familyEdit_->text().trimmed().isEmpty());
}

Font FontDialog::chosenFont() const {
    // Starting from the initial font carries over what the dialog has no control for: the charset
    // and the pixels per inch that setSize converts with.
    Font font = initial_;
    const QString family = familyEdit_->text().trimmed();
    if (family != initial_.Name) {
        const int row = rowNamed(familyList_, family);
        // A listed face gets the list's spelling, so "arial" becomes "Arial" where that is
        // installed; an unknown name is kept as typed.
        font.Name = row >= 0 ? familyList_->item(row)->text() : family;
    }
    bool valid = false;
    const int size = sizeEdit_->text().toInt(&valid);
    // An untouched size keeps its height, also one that is not of a whole point size.
    if (valid && size > 0 && size != initial_.Size()) {
        font.setSize(size);
    }
    // The selection is read, not the current row, because a list that merely gets the focus makes
    // a row current. With nothing selected the style is row 0, regular.
    const QList<QListWidgetItem*> picked = styleList_->selectedItems();
    const int style = picked.isEmpty() ? 0 : styleList_->row(picked.constFirst());
    // Undoes the row numbering: row 3 has both bits set and gives bold italic.
    font.Style.italic = (style & 1) != 0;
    font.Style.bold = (style & 2) != 0;
    font.Style.strikeOut = strikeOut_->isChecked();
    font.Style.underline = underline_->isChecked();
    font.Color = colourList_->currentData().value<QColor>();
    return font;
}

} // namespace kvaros::platform
