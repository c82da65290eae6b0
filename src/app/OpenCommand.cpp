#include "Form1.h"

#include <FileLoader.h>
#include <PageRules.h>
#include <PageSurface.h>
#include <RichEdit.h>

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
    document::LoadResult loaded;
    try {
        Panel3->show();
        Panel3->raise();
        Memo2->clear();
        Memo2->appendPlainText(QStringLiteral("Подождите.\nИдет загрузка..."));
        // Painted now, so that the user sees the notice and not a frozen window.
        Panel3->repaint();
        dialogs_.pause(1000);
        ProbeTextFile(F);
        loaded = document::loadRegularFile(F);
        if (loaded.error != document::LoadError::None) {
            throw LoadFailure();
        }
    } catch (...) {
        Panel3->hide();
        ShowFailure(kLoadFailed);
        return;
    }
    // The new text is wrapped beside the old one and takes its place only when that worked.
    const bool reopened = sameFile(F, shownFile_);
    const std::string shownBefore = shownFile_;
    Panel3->hide();
    const bool opened = Rewrap(
        [&] {
            document::TextStore store =
                RichEdit1->makeStore(std::move(loaded.text), PaintBox1->width());
            static_cast<void>(store.lineCount()); // wraps; may refuse a text too large
            RichEdit1->replaceStore(std::move(store));
            RichEdit1->setWidth(PaintBox1->width());
            RichEdit1->setHeight(PaintBox1->height());
            Angle = 0;
            ScrollBar1->hide();
            ScrollBar2->show();
            shownFile_ = F;
        },
        reopened ? PlaceRule::Keep : PlaceRule::TextStart, kLoadFailed);
    if (!opened) {
        shownFile_ = shownBefore;
        return;
    }
    DrawPage();
}

} // namespace kvaros
