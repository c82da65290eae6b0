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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvaros {

namespace {

// The notice stays at least this long, the load running meanwhile.
constexpr auto kNoticeTime = std::chrono::milliseconds(1000);
// A load that runs past the notice time shows its progress at least this often.
constexpr auto kProgressTick = std::chrono::milliseconds(50);

const QString kLoadFailed =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

QString reasonOfError(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("нет такого файла");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на чтение");
    case ENOTDIR:
        return QStringLiteral("одна из папок пути — не папка");
    case ELOOP:
        return QStringLiteral("символьные ссылки идут по кругу");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    default:
        return QStringLiteral("ошибка системы %1 (%2)")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Why the file cannot be opened for reading, in the user's words; nothing when it can. Opened
// without waiting, and only once the name is known to be a regular file, so that a FIFO or a
// device is never opened at all.
std::optional<QString> whyNotOpenable(const std::string& F) {
    if (std::all_of(F.begin(), F.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 32; })) {
        return QStringLiteral("имя файла пустое");
    }
    struct stat st {};
    if (::stat(F.c_str(), &st) != 0) {
        return reasonOfError(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return QStringLiteral("это папка, а не файл");
    }
    if (S_ISFIFO(st.st_mode)) {
        return QStringLiteral("это именованный канал, а не обычный файл");
    }
    if (S_ISSOCK(st.st_mode)) {
        return QStringLiteral("это сокет, а не обычный файл");
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return QStringLiteral("это устройство, а не обычный файл");
    }
    if (!S_ISREG(st.st_mode)) {
        return QStringLiteral("это не обычный файл");
    }
    const int fd = ::open(F.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return reasonOfError(errno);
    }
    ::close(fd);
    return std::nullopt;
}

} // namespace

void TForm1::OpenNamedFile(const std::string& F) {
    const std::optional<QString> why = whyNotOpenable(F);
    if (!why) {
        OpenFileByName(F);
        return;
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(F));
    std::fputs(
        qUtf8Printable(QStringLiteral("kvaros: не удаётся открыть «%1»: %2\n").arg(name, *why)),
        stderr);
    std::fflush(stderr);
    ShowFailure(QStringLiteral("Не удаётся открыть «%1»:\n%2.").arg(name, *why));
}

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
