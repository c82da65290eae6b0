#include "PageSource.h"

#include "Form1.h"
#include "ViewState.h"

#include <AccessiblePage.h>
#include <CodePage.h>
#include <LineUnits.h>
#include <PageSurface.h>
#include <RichEdit.h>
#include <ScrollBar.h>

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <utility>

namespace kvaros {

namespace {

// The window's page: the store's lines from TopLine, as many as the page holds, at Angle.
class WindowPage final : public platform::PageSource {
public:
    explicit WindowPage(const TForm1& form) : form_(form) {}

    platform::ShownPageKey key() const override {
        const TRichEdit& edit = *form_.RichEdit1;
        return {&edit.store(),
                edit.store().wrapGeneration(),
                TopLine,
                edit.Height(),
                form_.LineStep(),
                Angle,
                edit.Font().Height,
                edit.Font().Style,
                edit.glyphs().encoding(),
                edit.glyphs().characters().get(),
                edit.glyphs().ownAlphabet().get(),
                edit.Font().Name};
    }

    // The same as key() == shown, without a copy of the face's name; the one call last, so
    // that nothing waits across it.
    bool shows(const platform::ShownPageKey& shown) const override {
        const TRichEdit& edit = *form_.RichEdit1;
        return shown.text == &edit.store() && shown.generation == edit.store().wrapGeneration() &&
               shown.top == TopLine && shown.extent == edit.Height() && shown.angle == Angle &&
               shown.fontHeight == edit.Font().Height && shown.style == edit.Font().Style &&
               shown.encoding == edit.glyphs().encoding() &&
               shown.characters == edit.glyphs().characters().get() &&
               shown.alphabet == edit.glyphs().ownAlphabet().get() &&
               shown.face == edit.Font().Name && shown.lineStep == form_.LineStep();
    }

    std::int32_t lineCount() const override {
        const std::int64_t top = TopLine;
        const std::int64_t end =
            std::min<std::int64_t>(top + form_.LinesPerPage(), form_.RichEdit1->lineCount());
        return static_cast<std::int32_t>(std::max<std::int64_t>(end - top, 0));
    }

    void appendLine(std::int32_t i, QString& text,
                    std::vector<std::uint32_t>& unitAdvances) const override {
        const TRichEdit& edit = *form_.RichEdit1;
        const document::TextStore& store = edit.store();
        platform::appendLineUnits(edit.lineText(std::int64_t{TopLine} + i),
                                  store.holdsUtf8() ? nullptr : &platform::alphabetOf(store),
                                  edit.glyphs().advances(), text, unitAdvances);
    }

    std::int32_t extent() const override { return form_.RichEdit1->Height(); }
    QWidget* widget() const override { return form_.PaintBox1; }
    // The store has the keys; the page answers for it.
    QWidget* keyWidget() const override { return form_.RichEdit1; }

private:
    const TForm1& form_;
};

} // namespace

// The store, which has the keys, reads as the page: the lines shown from TopLine at Angle,
// where the paint area draws them. Controls whose captions are signs or that have none answer
// with short names a listener understands; the texts of the window stay as they are.
void TForm1::installAccessibility() {
    platform::makePageAccessible(std::make_shared<WindowPage>(*this));
    platform::nameMenuItem(N9, MainMenu1, QStringLiteral("Крупнее"));
    platform::nameMenuItem(N10, MainMenu1, QStringLiteral("Мельче"));
    // One bar is shown at a time, whichever way the page is turned.
    ScrollBar1->setAccessibleName(QStringLiteral("Прокрутка по строкам"));
    ScrollBar2->setAccessibleName(QStringLiteral("Прокрутка по строкам"));
    const std::pair<QWidget*, QString> panels[] = {{Panel1, QStringLiteral("Панель помощи")},
                                                   {Panel2, QStringLiteral("Панель поиска")},
                                                   {Panel3, QStringLiteral("Загрузка")}};
    for (const auto& [panel, name] : panels) {
        panel->setAccessibleName(name);
    }
    Button1->setAccessibleName(QStringLiteral("Закрыть помощь"));
    Button4->setAccessibleName(QStringLiteral("Закрыть поиск"));
    ProgressBar1->setAccessibleName(QStringLiteral("Ход загрузки"));
    // A text field's bars scroll that text.
    const std::pair<QPlainTextEdit*, QString> memos[] = {
        {Memo1, QStringLiteral("Текст помощи")}, {Memo2, QStringLiteral("Сообщение о загрузке")}};
    for (const auto& [memo, name] : memos) {
        memo->setAccessibleName(name);
        for (QScrollBar* bar : {memo->verticalScrollBar(), memo->horizontalScrollBar()}) {
            bar->setAccessibleName(QStringLiteral("Прокрутка: ") + name.toLower());
        }
    }
}

void announcePage(const TForm1& form) {
    platform::announcePage(form.RichEdit1);
}

QString visiblePageText(const TForm1& form) {
    return platform::shownPageText(WindowPage(form));
}

} // namespace kvaros
