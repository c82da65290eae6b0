#pragma once

#include "ViewState.h"

#include <Dialogs.h>
#include <Encoding.h>
#include <Font.h>
#include <PageComposer.h>
#include <ScrollBar.h>
#include <ScrollMath.h>

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace kvaros {

namespace platform {
class PageSurface;
}
class TRichEdit;
class ClientArea;

// The main window. Its handlers are grouped by subsystem: each lives in the folder of the core
// it drives (the open command in document/, the scroll handler in navigation/, ...).
class TForm1 : public QMainWindow {
public:
    explicit TForm1(platform::Dialogs& dialogs,
                    int pixelsPerInch = platform::screenPixelsPerInch());
    ~TForm1() override;

    // Components, named as the window names them.
    TRichEdit* RichEdit1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr; // "Файл"
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* N9 = nullptr;
    QAction* N10 = nullptr;
    platform::PageSurface* PaintBox1 = nullptr;
    QAction* N11 = nullptr;
    platform::ScrollBar* ScrollBar1 = nullptr;
    platform::ScrollBar* ScrollBar2 = nullptr;
    platform::Font FontDialog1Font;
    QAction* N12 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QAction* N13 = nullptr;
    QWidget* Panel2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QWidget* Panel3 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QMenu* N14 = nullptr;   // "Кодировка", under "Файл"
    QAction* N15 = nullptr; // "Автоматически"
    QAction* N16 = nullptr; // "Windows-1251"
    QAction* N17 = nullptr; // "UTF-8"
    QAction* N18 = nullptr; // "KOI8-R"
    QAction* N19 = nullptr; // "CP866"
    QAction* N20 = nullptr; // "UTF-16"

    // The client area below the menu bar, which the layout fills.
    QWidget* client() const;

    // Opens a file by name exactly as "Открыть" opens the name its dialog returns.
    void OpenFileByName(const std::string& path);

    // Handlers.
    void FormCreate(QObject* Sender);
    void FormResize(QObject* Sender);
    void N2Click(QObject* Sender);
    void N3Click(QObject* Sender);
    void N4Click(QObject* Sender);
    void N5Click(QObject* Sender);
    void N6Click(QObject* Sender);
    void N7Click(QObject* Sender);
    void N8Click(QObject* Sender);
    void N9Click(QObject* Sender);
    void N10Click(QObject* Sender);
    void N11Click(QObject* Sender);
    void N12Click(QObject* Sender);
    void N13Click(QObject* Sender);
    // Any item of "Кодировка": that choice for the files opened from now on, and the shown
    // file read again in it.
    void EncodingClick(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void ScrollBar2Scroll(platform::ScrollBar* Sender, int ScrollCode, std::int32_t& ScrollPos);
    void RichEdit1KeyDown(QObject* Sender, std::uint16_t& Key, Qt::KeyboardModifiers Shift);
    void FormMouseWheelDown(QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos,
                            bool& Handled);
    void FormMouseWheelUp(QObject* Sender, Qt::KeyboardModifiers Shift, QPoint MousePos,
                          bool& Handled);

    // Derived view values, computed afresh at each use.
    std::int32_t LineStep() const;
    std::int32_t PageExtent() const;
    std::int32_t LinesPerPage() const;
    platform::ScrollBar* ActiveBar() const;

    platform::Dialogs& dialogs() const { return dialogs_; }
    int pixelsPerInch() const { return ppi_; }
    // The page colour: the window face.
    QColor pageColour() const;
    // The name of the file shown, as opened.
    const std::string& shownFileName() const { return shownFile_; }
    // The encoding chosen by hand, or nothing for "Автоматически".
    const std::optional<document::Encoding>& encodingChoice() const { return encodingChoice_; }

    void DrawPage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createComponents();
    void createMenu();
    void createHelpPanel();
    void createSearchPanel();
    void createWaitNotice();
    void createEncodingMenu();
    // A raised panel over the page, hidden until its command shows it.
    QWidget* createPanel(const QRect& bounds);

    void DrawRotatedLine(QPainter& canvas, std::string_view text, std::int32_t x, std::int32_t y,
                         std::int32_t angle);
    render::LineStrip DrawLineStrip(std::string_view text, std::int32_t room);
    std::pair<std::size_t, double> VisiblePart(std::string_view text, std::int32_t room) const;
    void ProbeTextFile(const std::string& fileName);
    void SizeStoreForAngle(std::int32_t angle);
    void FocusActiveBar();
    void Turn(std::int32_t angle);
    void StepFont(int delta);
    void Search(int direction);
    void Recount();
    void HandleWheel(int delta);

    // The reader's place across a re-wrap: the text offset at which the top line begins.
    struct ReaderPlace {
        std::uint64_t offset = 0;
        bool pastEnd = false;
    };
    ReaderPlace CapturePlace() const;
    void RestorePlace(const ReaderPlace& place);
    void PlaceBarsForTopLine();

    platform::Dialogs& dialogs_;
    int ppi_;
    ClientArea* client_ = nullptr;
    QString lastDialogName_;
    std::string shownFile_;
    std::optional<document::Encoding> encodingChoice_;
    navigation::WheelAccumulator wheel_;
    bool resizing_ = false;
    render::PageComposer composer_;
};

// The one instance, as the program holds it.
extern TForm1* Form1;

} // namespace kvaros
