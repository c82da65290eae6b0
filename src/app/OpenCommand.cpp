#include "Form1.h"

#include <FileLoader.h>
#include <PageSurface.h>
#include <RichEdit.h>
#include <TextDecoding.h>

#include <QFile>
#include <QPlainTextEdit>

#include <exception>
#include <limits>

namespace kvaros {

namespace {

const QString kLoadFailed =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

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
void TForm1::OpenFileByName(const std::string& F) {
    if (!document::isWorthOpening(F)) {
        return;
    }
    Panel3->show();
    Panel3->raise();
    Memo2->clear();
    Memo2->appendPlainText(QStringLiteral("Подождите.\nИдет загрузка..."));
    // Painted now, so that the user sees the notice and not a frozen window.
    Panel3->repaint();
    dialogs_.pause(1000);
    std::optional<document::TextStore> store = LoadStore(F);
    Panel3->hide();
    if (!store) {
        ShowFailure(kLoadFailed);
        return;
    }
    ShowStore(std::move(*store), F);
}

// The file read and wrapped at the page's width, or nothing when it cannot be shown: not a
// regular file, unreadable, too large for memory or for a 32-bit line count.
std::optional<document::TextStore> TForm1::LoadStore(const std::string& F) const {
    try {
        document::LoadResult loaded = document::loadRegularFile(F);
        if (loaded.error != document::LoadError::None) {
            return std::nullopt;
        }
        document::TextStore store = RichEdit1->makeStore(
            document::decodeText(std::move(loaded.text), encodingChoice_), PaintBox1->width());
        store.wrap();
        if (store.lineCount() > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return store;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Shows a loaded store upright from its first line, or at the reader's place when it is the
// file already shown. The store comes wrapped, so taking it in cannot fail half way.
void TForm1::ShowStore(document::TextStore&& store, const std::string& F) {
    const bool reopened = document::sameFile(F, shownFile_);
    ReaderPlace place;
    if (reopened) {
        place = CapturePlace();
        place.offset = carriedOffset(place.offset, RichEdit1->store(), store);
    }
    const bool shown = RewrapTo(
        place,
        [&] {
            RichEdit1->replaceStore(std::move(store));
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
    shownFile_ = F;
    DrawPage();
}

} // namespace kvaros
