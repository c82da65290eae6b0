#pragma once

#include "ViewState.h"

#include <Dialogs.h>
#include <Encoding.h>
#include <FileLoader.h>
#include <Font.h>
#include <ScrollBar.h>
#include <ScrollMath.h>
#include <TextStore.h>
#include <WindowGeometry.h>

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kvaros {

namespace document {
struct OpenedText;
}
namespace platform {
class PageSurface;
class TurnedPanel;
} // namespace platform
namespace render {
class PageRenderer;
}
class TRichEdit;
class ClientArea;

// The main window. Its handlers are grouped by command, one file of app/ for each (the open
// command in OpenCommand.cpp, the scroll handler in ScrollHandler.cpp, ...).
class TForm1 : public QMainWindow {
public:
    explicit TForm1(platform::Dialogs& dialogs,
                    int pixelsPerInch = platform::screenPixelsPerInch());
    ~TForm1() override;

    // Components, named as the window names them.
    TRichEdit* RichEdit1 = nullptr;             // the text store, out of sight; takes the keys
    QMenuBar* MainMenu1 = nullptr;              // the menu bar
    QMenu* N1 = nullptr;                        // "Файл"
    QAction* N2 = nullptr;                      // "Открыть" under "Файл"
    QAction* N3 = nullptr;                      // "Выход" under "Файл"
    QAction* N4 = nullptr;                      // "Влево": the page turned to 90
    QAction* N5 = nullptr;                      // "Вправо": the page turned to 270
    QAction* N6 = nullptr;                      // "Вверх ногами": the page turned to 180
    QAction* N7 = nullptr;                      // "Выход" on the menu bar
    QAction* N8 = nullptr;                      // "Шрифт": the font dialog
    QAction* N9 = nullptr;                      // "  +": a larger font
    QAction* N10 = nullptr;                     // "--  ": a smaller font
    platform::PageSurface* PaintBox1 = nullptr; // the page
    QAction* N11 = nullptr;                     // "Нормально": the page upright
    platform::ScrollBar* ScrollBar1 = nullptr;  // the horizontal bar, shown at 90 and 270
    platform::ScrollBar* ScrollBar2 = nullptr;  // the vertical bar, shown at 0 and 180
    platform::Font FontDialog1Font;             // the font dialog's own font
    QAction* N12 = nullptr;                     // "Помощь"
    QWidget* Panel1 = nullptr;                  // the help panel
    QPushButton* Button1 = nullptr;             // "X": closes the help panel
    QLabel* Label1 = nullptr;                   // "Помощь": the help panel's heading
    QPlainTextEdit* Memo1 = nullptr;            // the help text
    QAction* N13 = nullptr;                     // "Поиск"
    QWidget* Panel2 = nullptr;                  // the search panel
    QLineEdit* Edit1 = nullptr;                 // the search term
    QPushButton* Button2 = nullptr;             // "Искать вверх"
    QPushButton* Button3 = nullptr;             // "Искать вниз"
    QPushButton* Button4 = nullptr;             // "X": closes the search panel
    QLabel* Label2 = nullptr;                   // "Поиск :"
    QLabel* Label3 = nullptr;                   // "...", then "Не найдено" or "N стр."
    QWidget* Panel3 = nullptr;                  // the wait notice of the open command
    QPlainTextEdit* Memo2 = nullptr;            // the wait notice's text
    QMenu* N14 = nullptr;                       // "Кодировка" under "Файл"
    QAction* N15 = nullptr;               // "Автоматически": the encoding detected
    QAction* N16 = nullptr;               // "Windows-1251"
    QAction* N17 = nullptr;               // "UTF-8"
    QAction* N18 = nullptr;               // "KOI8-R"
    QAction* N19 = nullptr;               // "CP866"
    QAction* N20 = nullptr;               // "UTF-16"
    QProgressBar* ProgressBar1 = nullptr; // under it: how far a long load has come

    // How the open command loads: threads, piece size, and the loader's test seam.
    document::LoadOptions loadOptions;

    // The client area below the menu bar, which the layout fills.
    QWidget* client() const;
    // Resizes the window so that its client area gets this size. The menu bar's real height
    // is known only once it is laid out, so the size is corrected for it once.
    void resizeClient(navigation::Extent size);

    // Opens a file by name exactly as "Открыть" opens the name its dialog returns.
    void OpenFileByName(const std::string& F);
    // Opens a file named on the command line. No dialog has looked at that name, so one that
    // cannot be opened is not passed over in silence: why is told on standard error and in a
    // message box, and the window stays as it was.
    void OpenNamedFile(const std::string& F);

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
    // Both thumbs at the bar position of TopLine, as every command that moves it leaves them.
    void PlaceBarsForTopLine();

    platform::Dialogs& dialogs() const { return dialogs_; }
    int pixelsPerInch() const { return ppi_; }
    // The page colour: the window face.
    QColor pageColour() const;
    // The name of the file shown, as opened.
    const std::string& shownFileName() const { return shownFile_; }
    // The encoding chosen by hand, or nothing for "Автоматически".
    const std::optional<document::Encoding>& encodingChoice() const { return encodingChoice_; }

    void DrawPage();

    // What holds a panel over the page, turned with it (Panel1, Panel2 or Panel3).
    platform::TurnedPanel* panelHost(const QWidget* panel) const;

    // Gives the keys back to the control the reader last used (the store, or the bar a closed
    // panel handed them to), never to the menu bar; the store when that one is gone.
    void TakeFocusBack();

protected:
    bool event(QEvent* event) override;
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
    // The page and the controls as assistive technology reads them (PageSource.cpp).
    void installAccessibility();
    // A raised panel over the page, hidden until its command shows it, its bounds measured
    // from the page's reading corner.
    QWidget* createPanel(const QRect& bounds);
    // Turns the panels by Angle and puts them at their bounds from the reading corner.
    void PlacePanels();

    void ShowLoadProgress(const document::LoadProgress& progress);
    // The open command shows the text upright; a file read again in another encoding keeps
    // the angle it is read at.
    enum class OpenAngle { Upright, Kept };
    void OpenFile(const std::string& F, OpenAngle angle);
    void ShowStore(document::OpenedText&& opened, const std::string& F, OpenAngle angle);
    void SizeStoreForAngle(std::int32_t angle);
    void FocusActiveBar();
    void Turn(std::int32_t angle);
    void StepFont(int delta);
    void Search(int direction);
    void Recount();
    void HandleWheel(int delta);
    // Runs steps that each ask for the page and draws it once, when the last is done.
    void WithOnePage(const std::function<void()>& steps);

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

    // Every command that re-wraps runs its change through here: the wrap is done and counted,
    // the reader is put back at the place, and a wrap that fails (no memory, more lines than
    // the count holds) leaves the whole window as it was and says so once.
    enum class PlaceRule { Keep, TextStart };
    enum class Report { Now, Later };
    bool Rewrap(const std::function<void()>& change, PlaceRule rule = PlaceRule::Keep,
                const QString& failureText = {}, Report report = Report::Now);
    // The same, the reader put at the given place afterwards.
    bool RewrapTo(const ReaderPlace& place, const std::function<void()>& change,
                  const QString& failureText = {}, Report report = Report::Now);
    void ShowFailure(const QString& text);
    // Runs a modal dialog so that the keys come back to the page when it closes, however it
    // was reached (a click, or the keyboard through the menu bar).
    void RunDialog(const std::function<void()>& dialog);

    platform::Dialogs& dialogs_;
    int ppi_;
    ClientArea* client_ = nullptr;
    std::vector<platform::TurnedPanel*> hosts_; // in the order the panels lie, lowest first
    QString lastDialogName_;
    std::string shownFile_;
    // The shown file as it was when read, to tell a reading of the same bytes from a new one.
    std::optional<document::FileStamp> shownStamp_;
    std::optional<document::Encoding> encodingChoice_;
    navigation::WheelAccumulator wheel_;
    bool resizing_ = false;
    bool failurePending_ = false;
    QPointer<QWidget> readingFocus_;
    ReaderPlace place_;
    std::int32_t placeTop_ = 0;
    std::uint64_t placeGeneration_ = 0;
    std::unique_ptr<render::PageRenderer> renderer_; // for the text font at the screen's ratio
    int pageHeld_ = 0;        // WithOnePage calls under way: pages asked for wait
    bool pageWanted_ = false; // a page was asked for while held
};

// The one instance, as the program holds it.
extern TForm1* Form1;

} // namespace kvaros
