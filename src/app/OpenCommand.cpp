#include "Form1.h"

#include <BackgroundLoad.h>
#include <FileLoader.h>
#include <PageSurface.h>
#include <PlaceCarry.h>
#include <RichEdit.h>
#include <ScreenFlush.h>
#include <TextDecoding.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace kvaros {

namespace {

// The notice stays at least this long, the load running meanwhile.
constexpr auto kNoticeTime = std::chrono::milliseconds(1000);
// A load that runs past the notice time shows its progress at least this often.
constexpr auto kProgressTick = std::chrono::milliseconds(50);

const QString kLoadFailed =
    QStringLiteral("При загрузке файла возникла ошибка.\r\nПроверьте формат файла.");

document::HeldText heldText(const document::TextStore& store) {
    return {std::string_view(store.text().data(), store.text().size()), store.encoding(),
            store.readEncoding()};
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
// The file is read and wrapped on worker threads from the moment the notice shows, while its
// second is slept out.
void TForm1::OpenFileByName(const std::string& F) {
    if (!document::isWorthOpening(F)) {
        return;
    }
    Panel3->show();
    Panel3->raise();
    Memo2->clear();
    Memo2->appendPlainText(QStringLiteral("Подождите.\nИдет загрузка..."));
    ProgressBar1->hide();
    // The whole window, the notice on it, painted first: where a dialog has just closed, the
    // screen would otherwise keep its picture for as long as no events are handled.
    platform::paintNow(this);
    std::optional<document::TextStore> store;
    {
        document::LoadOptions options = loadOptions;
        options.wrapFor = [layouts =
                               RichEdit1->codePageLayouts(PaintBox1->width(), encodingChoice_),
                           choice = encodingChoice_](std::string_view head) {
            return document::layoutForHead(head, choice, layouts);
        };
        options.holdUtf8 =
            document::HoldUtf8{RichEdit1->codePageHolding(PaintBox1->width()), encodingChoice_};
        // The load runs on its own threads while the notice's second is slept out.
        document::BackgroundLoad load(F, options);
        dialogs_.pause(static_cast<int>(kNoticeTime.count()));
        store = LoadStore(load, F, options);
    }
    Panel3->hide();
    if (!store) {
        ShowFailure(kLoadFailed);
        return;
    }
    ShowStore(std::move(*store), F);
}

// The loaded text as a store wrapped at the page's width, or nothing when it cannot be shown:
// gone after the pause, not a regular file, unreadable, too large for memory or for a 32-bit
// line count.
std::optional<document::TextStore> TForm1::LoadStore(document::BackgroundLoad& load,
                                                     const std::string& F,
                                                     const document::LoadOptions& options) {
    try {
        // The file is taken as it is after the pause: gone, it fails; a name given to another
        // file meanwhile is read again.
        document::FileIdentity now;
        if (document::probeRegularFile(F, &now) != document::LoadError::None) {
            return std::nullopt;
        }
        document::LoadResult loaded = AwaitLoad(load);
        if (loaded.error == document::LoadError::None && !(loaded.identity == now)) {
            document::BackgroundLoad again(F, options);
            loaded = AwaitLoad(again);
        }
        if (loaded.error != document::LoadError::None) {
            return std::nullopt;
        }
        // The lines made during the read are kept when the whole text proves to be in the code
        // page they were made for; otherwise the text is wrapped now.
        document::DecodedText decoded =
            document::decodeLoaded(loaded, encodingChoice_, 0, options.holdUtf8->holding);
        document::TextStore store = RichEdit1->makeStore(
            std::move(decoded), std::move(loaded.index), loaded.layout, PaintBox1->width());
        store.wrap();
        if (store.lineCount() > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return store;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Waits for the load, painting its progress in the notice as it goes. The event loop does
// not run meanwhile: the bar is painted straight away, and nothing else is.
document::LoadResult TForm1::AwaitLoad(document::BackgroundLoad& load) {
    while (!load.waitFor(kProgressTick)) {
        ShowLoadProgress(load.progress());
    }
    return load.take();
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
    platform::paintNow(ProgressBar1);
}

// Shows a loaded store upright from its first line, or at the reader's place when it is the
// file already shown, under whatever name. The place is carried by the file's bytes while they
// are those shown, by the characters once the file was written anew. The store comes wrapped,
// so taking it in cannot fail half way.
void TForm1::ShowStore(document::TextStore&& store, const std::string& F) {
    const bool reopened = document::sameFile(F, shownFile_);
    const std::optional<document::FileStamp> stamp = document::fileStamp(F);
    ReaderPlace place;
    if (reopened) {
        place = CapturePlace();
        const auto bytes = stamp && stamp == shownStamp_ ? document::FileBytes::Same
                                                         : document::FileBytes::Changed;
        place.offset = document::carryPlace(place.offset, heldText(RichEdit1->store()),
                                            heldText(store), bytes);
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
    shownStamp_ = stamp;
    DrawPage();
}

} // namespace kvaros
