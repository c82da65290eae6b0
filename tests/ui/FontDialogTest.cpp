/*
 * Drives the real font dialog by its widgets, found by object name, instead of queued answers. A
 * modal dialog blocks the call that opens it, so the action on it is handed to a timer first and
 * runs from inside the dialog's own event loop. One group of tests works on the dialog alone; the
 * other opens it from the main window and follows the chosen font into the text and the pixels of
 * the page. The line count and the angle they read live outside the window object.
 */
#include "WindowFixture.h"

#include <FontDialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <functional>

namespace kvaros::test {
namespace {

// Acts on the next modal dialog as soon as it shows; an action that fails half way leaves the
// dialog open, which is then cancelled.
void onNextDialog(std::function<void(QDialog*)> act) {
    // On the heap and owned by the application, because this function returns before the dialog
    // opens. Call it before whatever opens the dialog: that call does not return until the dialog
    // is closed.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Not open yet: the timer goes on ticking and looks again 5 ms later.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before the action, so that events handled during it cannot start it a second
        // time. The deletion is deferred because the timer is still emitting the signal that
        // called this code.
        timer->stop();
        timer->deleteLater();
        act(dialog);
        // Accepting or rejecting hides the dialog. One that is still visible would keep its event
        // loop running and the test would never go on.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    timer->start();
}

// The text of one of the dialog's named fields, as the user sees it.
QString field(const QDialog* dialog, const char* name) {
    const auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    // A missing field yields a text that names it, so the comparison fails with a readable reason
    // instead of a null pointer.
    return edit != nullptr ? edit->text() : QStringLiteral("<no field %1>").arg(name);
}

QString colourShown(const QDialog* dialog) {
    const auto* list = dialog->findChild<QComboBox*>(QStringLiteral("colour"));
    return list != nullptr ? list->currentText() : QStringLiteral("<no colour list>");
}

bool checked(const QDialog* dialog, const char* name) {
    const auto* box = dialog->findChild<QCheckBox*>(QString::fromLatin1(name));
    // A box that is not found counts as unchecked.
    return box != nullptr && box->isChecked();
}

void pickColour(QDialog* dialog, const QString& caption) {
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("colour"));
    ASSERT_NE(list, nullptr);
    const int index = list->findText(caption);
    // findText gives -1 for a caption that is not in the list, and selecting -1 would clear the
    // choice.
    ASSERT_GE(index, 0) << caption.toStdString();
    list->setCurrentIndex(index);
}

// Every field of a font, readable in a failure.
std::string describe(const platform::Font& font) {
    return QStringLiteral("%1 %2px b%3 i%4 u%5 s%6 %7 cs%8")
        .arg(font.Name)
        .arg(font.Height)
        .arg(static_cast<int>(font.Style.bold))
        .arg(static_cast<int>(font.Style.italic))
        .arg(static_cast<int>(font.Style.underline))
        .arg(static_cast<int>(font.Style.strikeOut))
        .arg(font.Color.name())
        .arg(font.Charset)
        .toStdString();
}

platform::Font fontOf(const char* family, int points, bool bold, bool italic) {
    // At 96 dpi a size of 20 points is stored as a height of -27.
    platform::Font font(96);
    font.Name = QString::fromLatin1(family);
    font.setSize(points);
    font.Style.bold = bold;
    font.Style.italic = italic;
    return font;
}

// Fonts with many styles: the dialog must open on exactly the face, style and size it is
// given, and OK without a change must give them back unchanged.
TEST(FontDialogTest, OpensOnTheGivenFontAndOkChangesNothing) {
    struct Case {
        platform::Font font;
        QString style;
    };
    std::vector<Case> cases;
    const char* const families[] = {"DejaVu Serif", "DejaVu Sans", "Liberation Serif",
                                    "Liberation Sans"};
    const int sizes[] = {20, 16, 12, 9};
    // Runs from 0 to 15 over the four faces with four styles each. The remainders spread the
    // extras: underline falls on 1, 4, 7, 10 and 13, strike-out on 2, 7 and 12. Number 7, DejaVu
    // Sans in bold italic at 9 points, has both.
    int n = 0;
    for (const char* family : families) {
        for (const bool bold : {false, true}) {
            for (const bool italic : {false, true}) {
                platform::Font font = fontOf(family, sizes[n % 4], bold, italic);
                font.Style.underline = n % 3 == 1;
                font.Style.strikeOut = n % 5 == 2;
                cases.push_back({font, platform::FontDialog::styleCaption(bold, italic)});
                ++n;
            }
        }
    }
    platform::Font odd(96); // a face that is not installed and a height of half a point
    // The size field shows 11 for these 10.5 points. OK without a change must still return -14,
    // not the -15 that 11 points would give.
    odd.Height = -14;
    odd.Color = QColor(0x12, 0x34, 0x56);
    cases.push_back({odd, platform::FontDialog::styleCaption(false, false)});

    platform::QtDialogs dialogs;
    for (const Case& c : cases) {
        const std::string what = c.font.Name.toStdString() + " " + c.style.toStdString() + " " +
                                 std::to_string(c.font.Size());
        QString family;
        QString style;
        QString size;
        bool underline = false;
        bool strikeOut = false;
        // Capturing locals by reference works here because the action runs inside chooseFont,
        // before it returns.
        onNextDialog([&](QDialog* dialog) {
            family = field(dialog, "family");
            style = field(dialog, "style");
            size = field(dialog, "size");
            underline = checked(dialog, "underline");
            strikeOut = checked(dialog, "strikeOut");
            dialog->accept();
        });
        // A copy, since chooseFont writes its answer into the font it is given and the original is
        // needed for the comparison.
        platform::Font font = c.font;
        ASSERT_TRUE(dialogs.chooseFont(nullptr, font)) << what;
        EXPECT_EQ(family.toStdString(), c.font.Name.toStdString()) << what;
        EXPECT_EQ(style.toStdString(), c.style.toStdString()) << what;
        EXPECT_EQ(size.toStdString(), std::to_string(c.font.Size())) << what;
        EXPECT_EQ(underline, c.font.Style.underline) << what;
        EXPECT_EQ(strikeOut, c.font.Style.strikeOut) << what;
        EXPECT_EQ(describe(font), describe(c.font));
        EXPECT_TRUE(font == c.font) << what;
    }
}

// Typing a face's name selects the face and leaves the style as it was.
TEST(FontDialogTest, TypingAFamilyKeepsTheStyle) {
    for (const char* family : {"DejaVu Serif", "Liberation Serif", "DejaVu Sans"}) {
        // Built directly and never run as a modal dialog, so no timer is needed and the choice is
        // read from the object.
        platform::FontDialog dialog(fontOf("Liberation Sans", 16, false, false));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("family"));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // The keys arrive one at a time, so the field passes through unfinished names: "DejaVu S"
        // begins both DejaVu Sans and DejaVu Serif. None of these stages may leave a changed style
        // behind.
        QTest::keyClicks(edit, QString::fromLatin1(family));
        const platform::Font chosen = dialog.chosenFont();
        EXPECT_EQ(chosen.Name.toStdString(), family);
        EXPECT_EQ(chosen.Style, platform::FontStyle{}) << family;
        EXPECT_EQ(chosen.Size(), 16);
        EXPECT_EQ(field(&dialog, "style").toStdString(), "Обычный");
        const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("families"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->currentItem(), nullptr);
        // The list has to follow the typed name, not just the field.
        EXPECT_EQ(list->currentItem()->text().toStdString(), family);
    }
}

// The window with the toolkit's real dialogs, driven as a user drives them.
class FontDialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(dialogs, 96);
        form->show();
        // The outer size of 1032 x 776 less 14 and 58 leaves 1018 x 718, and the menu bar's height
        // is added to that.
        form->resize(1032 - 14, 776 - 58 + form->menuBar()->sizeHint().height());
        QApplication::processEvents();
    }

    // "Шрифт" answered by act.
    void fontCommand(std::function<void(QDialog*)> act) {
        // Has to come before the trigger, which returns when the dialog has closed.
        onNextDialog(std::move(act));
        form->N8->trigger();
    }

    static void choose(QDialog* dialog, const QString& family, const QString& style,
                       const QString& size) {
        auto* familyEdit = dialog->findChild<QLineEdit*>(QStringLiteral("family"));
        auto* sizeEdit = dialog->findChild<QLineEdit*>(QStringLiteral("size"));
        auto* styles = dialog->findChild<QListWidget*>(QStringLiteral("styles"));
        // A failed assertion leaves this helper but not its caller, which goes on to accept the
        // dialog as it stands.
        ASSERT_TRUE(familyEdit != nullptr && sizeEdit != nullptr && styles != nullptr);
        familyEdit->selectAll();
        QTest::keyClicks(familyEdit, family);
        // Looked up after the family is typed, so the row comes from the list as it stands for
        // that family.
        const QList<QListWidgetItem*> row = styles->findItems(style, Qt::MatchExactly);
        ASSERT_EQ(row.size(), 1);
        styles->setCurrentItem(row.constFirst());
        // Selected first so that the typed digits replace the old size instead of joining it.
        sizeEdit->selectAll();
        QTest::keyClicks(sizeEdit, size);
    }

    // Declared before the window, which is built with it, so that it is destroyed after the
    // window.
    platform::QtDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

// Choose a face, style and size, OK; open "Шрифт" again and OK untouched: nothing changes.
TEST_F(FontDialogWindowTest, ConfirmedFontComesBackUnchanged) {
    struct Case {
        const char* family;
        const char* style;
        int points;
    };
    const Case cases[] = {{"DejaVu Serif", "Обычный", 20},
                          {"Liberation Serif", "Обычный", 16},
                          {"DejaVu Sans", "Полужирный", 14},
                          {"Liberation Sans", "Курсив", 11}};
    for (const Case& c : cases) {
        fontCommand([&c](QDialog* dialog) {
            choose(dialog, QString::fromLatin1(c.family), QString::fromUtf8(c.style),
                   QString::number(c.points));
            dialog->accept();
        });
        // Both fonts are copied here, because the second OK writes to the originals they are
        // compared with.
        const platform::Font text = form->RichEdit1->Font();
        const platform::Font confirmed = form->FontDialog1Font;
        EXPECT_EQ(text.Name.toStdString(), c.family);
        EXPECT_EQ(text.Size(), c.points);
        EXPECT_EQ(
            platform::FontDialog::styleCaption(text.Style.bold, text.Style.italic).toStdString(),
            c.style);
        QString styleShown;
        fontCommand([&styleShown](QDialog* dialog) {
            styleShown = field(dialog, "style");
            dialog->accept();
        });
        EXPECT_EQ(styleShown.toStdString(), c.style) << c.family;
        EXPECT_EQ(describe(form->RichEdit1->Font()), describe(text));
        EXPECT_TRUE(form->RichEdit1->Font() == text) << c.family;
        EXPECT_TRUE(form->FontDialog1Font == confirmed) << c.family;
    }
}

bool isRedInk(QRgb pixel) {
    // Accepts solid red but not its pale edges: half red on white is about (255, 127, 127) and
    // fails the limit of 120.
    return qRed(pixel) > 200 && qGreen(pixel) < 120 && qBlue(pixel) < 120;
}

// Ink that is not red: dark and grey, as black text gives.
bool isOtherInk(QRgb pixel) {
    // Black and middle grey pass both tests. Pure red is dark enough, with a grey value of 87, but
    // 255 is not below 0 + 60. Red blended with white never counts: the second test needs a green
    // above 195, and by then the grey value is over 200.
    return qGray(pixel) < 160 && qRed(pixel) < qGreen(pixel) + 60;
}

// A colour picked from the dialog's list is kept in the dialog's font, reaches the text font
// and inks the page, as the window shows it, at every angle.
TEST_F(FontDialogWindowTest, ChosenColourInksThePageAtEveryAngle) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 100; ++i) {
        file.write("HHHHHHHH MMMMMMMM\r\n");
    }
    // Closed before the window opens the file, so that all the buffered lines are on disk.
    file.close();

    fontCommand([](QDialog* dialog) {
        choose(dialog, QStringLiteral("DejaVu Sans"), QStringLiteral("Полужирный"),
               QStringLiteral("16"));
        pickColour(dialog, QStringLiteral("Красный"));
        dialog->accept();
    });
    EXPECT_EQ(form->FontDialog1Font.Color, QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(form->RichEdit1->Font().Color, QColor(0xFF, 0x00, 0x00));
    QString colour;
    // Opens the dialog again and confirms it untouched: the list must show the colour, and OK must
    // not lose it.
    fontCommand([&colour](QDialog* dialog) {
        colour = colourShown(dialog);
        dialog->accept();
    });
    EXPECT_EQ(colour.toStdString(), "Красный");
    EXPECT_EQ(form->RichEdit1->Font().Color, QColor(0xFF, 0x00, 0x00));

    form->OpenFileByName(path.toStdString());
    // 100 lines written and 100 counted, so none of them wrapped at this size.
    ASSERT_EQ(LineCount, 100);
    for (QAction* turn : {form->N11, form->N4, form->N6, form->N5}) {
        turn->trigger();
        // Taken from the client widget, not from the page image, so the count covers what is
        // really painted there.
        const QImage shown = form->client()->grab(form->PaintBox1->geometry()).toImage();
        int red = 0;
        int other = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                red += isRedInk(shown.pixel(x, y)) ? 1 : 0;
                other += isOtherInk(shown.pixel(x, y)) ? 1 : 0;
            }
        }
        // Proves that text was drawn at all; an empty page would pass the check for other ink.
        EXPECT_GT(red, 5000) << Angle;
        EXPECT_EQ(other, 0) << Angle;
    }
}

} // namespace
} // namespace kvaros::test
