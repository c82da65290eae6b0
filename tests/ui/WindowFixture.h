#pragma once

#include "ScriptedDialogs.h"

#include <CodePage.h>
#include <Form1.h>
#include <PageRules.h>
#include <PageSurface.h>
#include <QuarterTurn.h>
#include <RichEdit.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kvaros::test {

// The message of a file that could not be read.
inline const QString kLoadFailure =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

// Lines "line 0" to "line n-1", each ended by CR LF: a text whose every line is one display line.
inline std::string numberedLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

// A real window on the offscreen platform, with scripted dialogs and a scratch folder.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { makeWindow(96); }

    void makeWindow(int ppi) {
        form.reset();
        form = std::make_unique<TForm1>(dialogs, ppi);
        form->show();
        setOuterSize(1032, 776);
        form->activateWindow();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    // The outer size by the window's rule: the client area and the frame.
    void setOuterSize(int w, int h) { form->resizeClient(navigation::clientForOuter({w, h})); }

    // Writes bytes to a file in the scratch folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const QString path = dir.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }

    static std::string cp1251(const QString& text) {
        return platform::encodeCp1251(text).value_or(std::string());
    }

    // Opens a file through the menu command with the dialog answering its name.
    void openThroughDialog(const std::string& path) {
        dialogs.openAnswers.emplace_back(QString::fromStdString(path));
        form->N2->trigger();
    }

    QString title() const { return form->windowTitle(); }

    // The four turns, each with the bar it shows.
    struct Turn {
        QAction* TForm1::*command;
        std::int32_t angle;
        bool horizontalBar;
    };
    static constexpr Turn kTurns[] = {{&TForm1::N11, 0, false},
                                      {&TForm1::N4, 90, true},
                                      {&TForm1::N6, 180, false},
                                      {&TForm1::N5, 270, true}};

    void turnTo(std::int32_t angle) {
        for (const Turn& turn : kTurns) {
            if (turn.angle == angle) {
                (form.get()->*turn.command)->trigger();
            }
        }
    }

    // Puts the top line somewhere with both thumbs placed for it, as a scroll would.
    void setTop(std::int32_t top) {
        TopLine = top;
        form->PlaceBarsForTopLine();
    }

    // Closing a panel at each angle hides it, redraws the page and focuses the shown bar.
    void checkClosingAtEveryAngle(QAction* show, QAbstractButton* close, QWidget* panel) {
        for (const Turn& turn : kTurns) {
            (form.get()->*turn.command)->trigger();
            show->trigger();
            form->setWindowTitle(QStringLiteral("x"));
            QTest::mouseClick(close, Qt::LeftButton);
            EXPECT_FALSE(panel->isVisible()) << turn.angle;
            EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine));
            EXPECT_TRUE((turn.horizontalBar ? form->ScrollBar1 : form->ScrollBar2)->hasFocus())
                << turn.angle;
        }
    }

    // Where the pixel at p of a panel's control is drawn in the client area: the panel's
    // bounds lie in the page's frame, turned by Angle as the page's lines are.
    QPoint drawnAt(const QWidget* control, QPoint p) const {
        const QWidget* panel = control->window();
        if (panel == form.get()) {
            return control->mapTo(form->client(), p);
        }
        const QPoint upright = panel->geometry().topLeft() + control->mapTo(panel, p);
        const navigation::Turn turn =
            navigation::turnOfShown(Angle, form->PaintBox1->width(), form->PaintBox1->height());
        const navigation::TurnPoint shown = turn.pixel(upright.x(), upright.y());
        return form->PaintBox1->pos() + QPoint(shown.x, shown.y);
    }
    QPoint drawnCentre(const QWidget* control) const {
        return drawnAt(control, control->rect().center());
    }
    // The widget of the window the pointer is over at a point of the client area.
    QWidget* underPointer(QPoint inClient) const {
        QWidget* under = form->client()->childAt(inClient);
        return under != nullptr ? under : form->client();
    }
    // A click at the centre of where the control is drawn, on whatever lies there.
    void clickDrawn(const QWidget* control) {
        const QPoint at = drawnCentre(control);
        QWidget* under = underPointer(at);
        QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier,
                          under->mapFrom(form->client(), at));
    }
    // One wheel event of delta at the centre of where the control is drawn.
    void wheelDrawn(const QWidget* control, int delta) {
        const QPoint at = drawnCentre(control);
        QWidget* under = underPointer(at);
        const QPointF local = under->mapFrom(form->client(), at);
        QWheelEvent event(local, under->mapToGlobal(local), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &event);
    }

    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
};

} // namespace kvaros::test
