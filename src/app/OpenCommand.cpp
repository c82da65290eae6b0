#include "Form1.h"

#include <FileLoader.h>
#include <OpenText.h>
#include <PageSurface.h>
#include <RichEdit.h>
#include <ScreenFlush.h>
#include <TurnedPanel.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <chrono>
#include <cmath>

namespace kvaros {

namespace {

// The notice stays at least this long, the load running meanwhile.
constexpr auto kNoticeTime = std::chrono::milliseconds(1000);
// A load that runs past the notice time shows its progress at least this often.
constexpr auto kProgressTick = std::chrono::milliseconds(50);

const QString kLoadFailed =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

} // namespace

void TForm1::N2Click(QObject*) {
    std::optional<QString> chosen;
    RunDialog([&] { chosen = dialogs_.openFileName(this, lastDialogName_); });
    if (!chosen) {
        return;
    }
    lastDialogName_ = *chosen;
    OpenFileByName(QFile::encodeName(*chosen).toStdString());
}

// The new text is loaded and wrapped beside the old one and takes its place only when all of
// that worked, so a failure leaves the earlier text, page, bars and view state as they were.
// The file is read and wrapped on worker threads from the moment the notice shows, while its
// second is slept out; the event loop does not run while the rest is waited for, the progress
// painted straight away.
void TForm1::OpenFileByName(const std::string& F) {
    OpenFile(F, OpenAngle::Upright);
}

void TForm1::OpenFile(const std::string& F, OpenAngle angle) {
    if (!document::isWorthOpening(F)) {
        return;
    }
    Panel3->show();
    Memo2->clear();
    Memo2->appendPlainText(QStringLiteral("Подождите.\nИдет загрузка..."));
    ProgressBar1->hide();
    // The whole window, the notice on it, painted first: where a dialog has just closed, the
    // screen would otherwise keep its picture for as long as no events are handled.
    platform::paintNow(this);
    document::OpenedText opened;
    {
        // Wrapped at once at the width it is to be shown at.
        const int width = angle == OpenAngle::Kept ? RichEdit1->Width() : PaintBox1->width();
        document::TextOpen open(
            {F, encodingChoice_, TRichEdit::widthUnits(width), RichEdit1->lineLimit(), loadOptions},
            *RichEdit1);
        dialogs_.pause(static_cast<int>(kNoticeTime.count()));
        opened = open.finish(kProgressTick, [this](const document::LoadProgress& progress) {
            ShowLoadProgress(progress);
        });
    }
    Panel3->hide();
    if (!opened.store) {
        ShowFailure(kLoadFailed);
        return;
    }
    ShowStore(std::move(opened), F, angle);
}

void TForm1::ShowLoadProgress(const document::LoadProgress& progress) {
    const double done = progress.fraction();
    if (done < 0) {
        ProgressBar1->setRange(0, 0); // a file of unknown size: busy, no figure
    } else {
        ProgressBar1->setRange(0, 1000);
        ProgressBar1->setValue(static_cast<int>(std::lround(done * 1000)));
    }
    ProgressBar1->show();
    panelHost(Panel3)->paintNow();
}

// Shows an opened store upright from its first line, or at the reader's place, carried into
// it, when it is the file already shown, under whatever name; a kept angle keeps the store's
// size and the bars too. The store comes wrapped, so taking it in cannot fail half way.
void TForm1::ShowStore(document::OpenedText&& opened, const std::string& F, OpenAngle angle) {
    ReaderPlace place;
    if (document::sameFile(F, shownFile_)) {
        place = CapturePlace();
        place.offset = document::carryPlace(place.offset, RichEdit1->store(), shownStamp_, opened);
    }
    const bool shown = RewrapTo(
        place,
        [&] {
            RichEdit1->replaceStore(std::move(*opened.store));
            if (angle == OpenAngle::Kept) {
                return;
            }
            RichEdit1->setWidth(PaintBox1->width());
            RichEdit1->setHeight(PaintBox1->height());
            Angle = 0;
            ScrollBar1->hide();
            ScrollBar2->show();
        },
        kLoadFailed);
    if (!shown) {
        return;
    }
    PlacePanels();
    shownFile_ = F;
    shownStamp_ = opened.stamp;
    DrawPage();
}

} // namespace kvaros
