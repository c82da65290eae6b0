#include "Form1.h"

#include <BackgroundLoad.h>
#include <FileLoader.h>
#include <PageSurface.h>
#include <RichEdit.h>
#include <ScreenFlush.h>
#include <TextDecoding.h>
#include <Utf8.h>
#include <Utf8InCodePage.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <algorithm>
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

// True for a UTF-8 file's text held in a code page, a byte a character.
bool heldFromUtf8(const document::TextStore& store) {
    return store.readEncoding() == document::Encoding::Utf8 &&
           store.encoding() != document::Encoding::Utf8;
}

// True for a text that holds the file's bytes as they are, or nearly (UTF-8 made clean).
bool holdsFileBytes(const document::TextStore& store) {
    return store.readEncoding() == store.encoding() &&
           (!store.holdsUtf8() || store.encoding() == document::Encoding::Utf8);
}

// The reader's place in a text read again in another encoding: as far into the new text as
// it was into the old. Exact between a code page and UTF-8 read from the same bytes, which
// keep their offsets, and between those and a UTF-8 text held in a code page, counted in
// characters; near for UTF-16.
std::uint64_t carriedOffset(std::uint64_t offset, const document::TextStore& from,
                            const document::TextStore& to) {
    const std::uint64_t a = from.text().size();
    const std::uint64_t b = to.text().size();
    if (heldFromUtf8(from) && holdsFileBytes(to)) {
        return document::advanceChars(to.text().data(), 0, b, offset);
    }
    if (holdsFileBytes(from) && heldFromUtf8(to)) {
        return document::Utf8InCodePage::countCharacters(from.text().data(), 0,
                                                         std::min(offset, a));
    }
    if ((from.encoding() == to.encoding() && from.readEncoding() == to.readEncoding()) || a == 0 ||
        a == b) {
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
