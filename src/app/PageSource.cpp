#include "PageSource.h"

#include "Form1.h"
#include "ViewState.h"

#include <AccessiblePage.h>
#include <CodePage.h>
#include <LineUnits.h>
#include <PageSurface.h>
#include <RichEdit.h>

#include <algorithm>
#include <memory>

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

private:
    const TForm1& form_;
};

} // namespace

// The paint area reads the lines shown from TopLine at Angle, and the font-size commands,
// whose captions are signs, answer with names.
void TForm1::installPageAccessibility() {
    platform::makePageAccessible(std::make_shared<WindowPage>(*this));
    platform::nameMenuItem(N9, MainMenu1, QStringLiteral("Крупнее"));
    platform::nameMenuItem(N10, MainMenu1, QStringLiteral("Мельче"));
}

QString visiblePageText(const TForm1& form) {
    return platform::shownPageText(WindowPage(form));
}

} // namespace kvaros
