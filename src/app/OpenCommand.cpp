#include "Form1.h"

#include <FileLoader.h>
#include <PageRules.h>
#include <PageSurface.h>
#include <RichEdit.h>
#include <TextDecoding.h>

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <stdexcept>
#include <sys/stat.h>

namespace kvaros {

namespace {

const QString kLoadFailed =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

class LoadFailure : public std::runtime_error {
public:
    LoadFailure() : std::runtime_error("load failed") {}
};

bool isBlank(const std::string& name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) > 32) {
            return false;
        }
    }
    return true;
}

// The same file as the one shown, so that reopening it keeps the reader's place.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The reader's place in a text read again in another encoding: as far into the new text as
// it was into the old. Exact between a code page and UTF-8 read from the same bytes, which
// keep their offsets; near for UTF-16.
std::uint64_t carriedOffset(std::uint64_t offset, const document::TextStore& from,
                            const document::TextStore& to) {
    const std::uint64_t a = from.text().size();
    const std::uint64_t b = to.text().size();
    if (from.encoding() == to.encoding() || a == 0 || a == b) {
        return offset;
    }
    return static_cast<std::uint64_t>(static_cast<double>(offset) / static_cast<double>(a) *
                                      static_cast<double>(b));
}

} // namespace

void TForm1::N2Click(QObject*) {
    const std::optional<QString> chosen = dialogs_.openFileName(this, lastDialogName_);
    if (!chosen) {
        return;
    }
    lastDialogName_ = *chosen;
    OpenFileByName(QFile::encodeName(*chosen).toStdString());
}

void TForm1::ProbeTextFile(const std::string& fileName) {
    if (document::probeRegularFile(fileName) != document::LoadError::None) {
        throw LoadFailure();
    }
}

// The whole open runs as one protected block. The new text is loaded and wrapped beside the
// old one and takes its place only when everything worked, so a failure leaves the earlier
// text, page, bars and view state exactly as they were.
void TForm1::OpenFileByName(const std::string& F) {
    if (isBlank(F)) {
        return;
    }
    struct stat info {};
    if (::stat(F.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return;
    }
    try {
        Panel3->show();
        Panel3->raise();
        Memo2->clear();
        Memo2->appendPlainText(QStringLiteral("Подождите.\nИдет загрузка..."));
        // Painted now, so that the user sees the notice and not a frozen window.
        Panel3->repaint();
        dialogs_.pause(1000);
        ProbeTextFile(F);
        document::LoadResult loaded = document::loadRegularFile(F);
        if (loaded.error != document::LoadError::None) {
            throw LoadFailure();
        }
        const bool reopened = sameFile(F, shownFile_);
        ReaderPlace place = CapturePlace();
        document::TextStore store = RichEdit1->makeStore(
            document::decodeText(std::move(loaded.text), encodingChoice_), PaintBox1->width());
        place.offset = carriedOffset(place.offset, RichEdit1->store(), store);
        const std::int64_t n = store.lineCount(); // wraps; may refuse a text too large
        if (n > std::numeric_limits<std::int32_t>::max()) {
            throw LoadFailure();
        }
        RichEdit1->replaceStore(std::move(store));
        RichEdit1->setWidth(PaintBox1->width());
        RichEdit1->setHeight(PaintBox1->height());
        Angle = 0;
        ScrollBar1->setMax(static_cast<int>(n));
        ScrollBar2->setMax(static_cast<int>(n));
        ScrollBar1->hide();
        ScrollBar2->show();
        LineCount = static_cast<std::int32_t>(n);
        shownFile_ = F;
        if (reopened) {
            RestorePlace(place);
        } else {
            TopLine = 0;
            PlaceBarsForTopLine();
        }
        Panel3->hide();
        DrawPage();
    } catch (...) {
        Panel3->hide();
        dialogs_.showMessage(this, kLoadFailed);
    }
}

} // namespace kvaros
