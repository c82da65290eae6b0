#pragma once

#include "ViewState.h"

#include <Dialogs.h>
#include <Font.h>
#include <PageComposer.h>
#include <ScrollBar.h>
#include <ScrollMath.h>

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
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

    void DrawPage();

    // Gives the keys back to the control the reader last used (the store, or the bar a closed
    // panel handed them to), never to the menu bar; the store when that one is gone.
    void TakeFocusBack();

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

    // The reader's place: the text offset where the reader last put the page (the start of
    // the top line then), or the end past the last line. Re-wraps never move it, so any
    // sequence of them that comes back to a layout comes back to the same top line.
    struct ReaderPlace {
        std::uint64_t offset = 0;
        bool pastEnd = false;
    };
    ReaderPlace CapturePlace() const;
    ReaderPlace PlaceOfTopLine() const;
    void RestorePlace(const ReaderPlace& place);
    // Every move of the reader's (scroll, key, wheel, thumb, search) takes the place anew.
    void NotePlace();
    void PlaceBarsForTopLine();

    // Every command that re-wraps runs its change through here: the wrap is done and counted,
    // the reader is put back at the place, and a wrap that fails (no memory, more lines than
    // the count holds) leaves the whole window as it was and says so once.
    enum class PlaceRule { Keep, TextStart };
    enum class Report { Now, Later };
    bool Rewrap(const std::function<void()>& change, PlaceRule rule = PlaceRule::Keep,
                const QString& failureText = {}, Report report = Report::Now);
    void ShowFailure(const QString& text);
    // Runs a modal dialog so that the keys come back to the page when it closes, however it
    // was reached (a click, or the keyboard through the menu bar).
    void RunDialog(const std::function<void()>& dialog);

    platform::Dialogs& dialogs_;
    int ppi_;
    ClientArea* client_ = nullptr;
    QString lastDialogName_;
    std::string shownFile_;
    navigation::WheelAccumulator wheel_;
    bool resizing_ = false;
    bool failurePending_ = false;
    bool passingWheel_ = false;
    QPointer<QWidget> readingFocus_;
    render::PageComposer composer_;
    ReaderPlace place_;
    std::int32_t placeTop_ = 0;
    std::uint64_t placeGeneration_ = 0;
};

// The one instance, as the program holds it.
extern TForm1* Form1;

} // namespace kvaros
