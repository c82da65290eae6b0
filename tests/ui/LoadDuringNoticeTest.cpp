// The load runs while the wait notice is shown: the notice stays its second, a long load shows
// its progress there, and the page comes only after both.
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kvaros::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Calls back on the events of one kind a widget gets, as they come.
class EventWatch : public QObject {
public:
    EventWatch(QWidget* widget, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) {
            seen_();
        }
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

class LoadDuringNoticeTest : public WindowTest {
protected:
    std::string lines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += "line " + std::to_string(i) + " of a book that is read slowly\r\n";
        }
        return text;
    }
};

TEST_F(LoadDuringNoticeTest, NoticeStaysASecondThoughTheLoadIsInstantAndThePageComesAfter) {
    const std::string path = writeFile("short.txt", lines(100));
    dialogs.sleeps = true;
    Clock::time_point shown{};
    Clock::time_point read{};
    Clock::time_point counted{};
    bool noticeAtCount = true;
    const EventWatch show(form->Panel3, QEvent::Show, [&] { shown = Clock::now(); });
    std::mutex mutex;
    form->loadOptions.pieceRead = [&](std::size_t) {
        const std::lock_guard lock(mutex);
        read = Clock::now();
    };
    QObject::connect(form.get(), &QWidget::windowTitleChanged, [&](const QString& title) {
        if (title == QStringLiteral("Кварос 8-)  [100:0]")) {
            counted = Clock::now();
            noticeAtCount = form->Panel3->isVisible();
        }
    });
    openThroughDialog(path);

    ASSERT_EQ(dialogs.pauseSpans.size(), 1u);
    const ScriptedDialogs::Span pause = dialogs.pauseSpans.front();
    ASSERT_NE(shown, Clock::time_point{});
    ASSERT_NE(counted, Clock::time_point{}) << "the text never showed";
    EXPECT_LE(shown, pause.begin);
    EXPECT_GE(pause.end - shown, milliseconds(1000));
    // The file was read while the notice was up, not after it.
    EXPECT_GE(read, shown);
    EXPECT_LT(read, pause.end);
    EXPECT_GE(counted, pause.end);
    EXPECT_FALSE(noticeAtCount);
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
}

class SlowLoadTest : public LoadDuringNoticeTest {
protected:
    // Pieces of 4 KiB on two threads, each held up a while: the load runs well past the
    // (skipped) pause. failAt: the piece whose read fails, or none.
    void slowDown(std::size_t failAt = SIZE_MAX) {
        form->loadOptions.threads = 2;
        form->loadOptions.pieceBytes = 4096;
        form->loadOptions.pieceRead = [failAt](std::size_t piece) {
            std::this_thread::sleep_for(milliseconds(15));
            if (piece == failAt) {
                throw std::runtime_error("planted read failure");
            }
        };
    }

    // Every paint of the progress bar: its value, and whether the event loop had run by then.
    struct Paint {
        int value;
        bool eventLoopRan;
    };
    std::vector<Paint> paints;
    bool eventLoopRan = false;

    void watchProgress() {
        watch_ = std::make_unique<EventWatch>(form->ProgressBar1, QEvent::Paint, [this] {
            paints.push_back({form->ProgressBar1->value(), eventLoopRan});
        });
        // Fires only if something runs the event loop during the open.
        QTimer::singleShot(0, [this] { eventLoopRan = true; });
    }

private:
    std::unique_ptr<EventWatch> watch_;
};

TEST_F(SlowLoadTest, LongLoadPaintsItsProgressWithoutRunningTheEventLoop) {
    const std::string path = writeFile("slow.txt", lines(5000)); // about 60 pieces
    slowDown();
    watchProgress();
    openThroughDialog(path);
    ASSERT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [5000:0]"));
    ASSERT_GE(paints.size(), 2u);
    for (std::size_t i = 0; i < paints.size(); ++i) {
        EXPECT_FALSE(paints[i].eventLoopRan) << "paint " << i;
        if (i > 0) {
            EXPECT_GE(paints[i].value, paints[i - 1].value) << "paint " << i;
        }
    }
    EXPECT_GT(paints.back().value, paints.front().value);
    EXPECT_LE(paints.back().value, 1000);
    EXPECT_FALSE(form->Panel3->isVisible());
}

TEST_F(SlowLoadTest, FailureDuringALongLoadKeepsTheEarlierState) {
    openThroughDialog(writeFile("first.txt", lines(300)));
    std::int32_t scratch = 0;
    form->ScrollBar2Scroll(form->ScrollBar2, 3, scratch);
    form->N4->trigger();
    const QString before = title();
    const std::int32_t top = TopLine;
    const QImage page = form->PaintBox1->page();
    ASSERT_EQ(Angle, 90);

    const std::string path = writeFile("failing.txt", lines(5000));
    slowDown(40);
    watchProgress();
    openThroughDialog(path);
    EXPECT_GE(paints.size(), 2u) << "the load did not run long enough to show progress";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.front(), kLoadFailure);
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_EQ(title(), before);
    EXPECT_EQ(TopLine, top);
    EXPECT_EQ(Angle, 90);
    EXPECT_EQ(LineCount, 300);
    EXPECT_EQ(form->RichEdit1->lineCount(), 300);
    EXPECT_EQ(form->PaintBox1->page(), page);
    EXPECT_TRUE(form->ScrollBar1->isVisible());
    EXPECT_EQ(form->shownFileName(), dir.filePath(QStringLiteral("first.txt")).toStdString());
}

} // namespace
} // namespace kvaros::test
