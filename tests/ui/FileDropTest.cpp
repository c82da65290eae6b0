/*
 * Sends drag and drop events to the main window and checks what follows by the title, the recorded
 * pauses and messages, and the angle. One helper builds both events from a list of URLs and
 * reports whether the drag was accepted.
 */
#include "WindowFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace kvaros::test {
namespace {

class FileDropTest : public WindowTest {
protected:
    // Delivers a drag entering and a drop of data onto the page, as the window system would.
    bool drop(const QList<QUrl>& urls) {
        // Both events keep a pointer to this object, so it has to live until the second one is
        // delivered.
        QMimeData data;
        data.setUrls(urls);
        const QPointF at(100, 100);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        // Sent even when the drag was refused, so a URL that is not a file reaches the drop
        // handling too.
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &dropEvent);
        return enter.isAccepted();
    }
};

TEST_F(FileDropTest, DroppedFileOpensLikeTheOpenCommand) {
    const std::string path = writeFile("брошенный файл.txt", "one\r\ntwo\r\nthree\r\nfour\r\n");
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(path))}));
    EXPECT_EQ(dialogs.pauses, std::vector<int>{1000});
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [4:0]"));
    EXPECT_EQ(Angle, 0);
}

TEST_F(FileDropTest, SeveralFilesOpenTheFirst) {
    const std::string first = writeFile("first.txt", "a\r\nb\r\n");
    const std::string second = writeFile("second.txt", "a\r\nb\r\nc\r\n");
    drop({QUrl::fromLocalFile(QString::fromStdString(first)),
          QUrl::fromLocalFile(QString::fromStdString(second))});
    // The 2 is the first file's line count; the second file would give 3.
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [2:0]"));
}

TEST_F(FileDropTest, DropThatIsNotALocalFileIsIgnored) {
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.invalid/book.txt"))}));
    EXPECT_TRUE(dialogs.pauses.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [0:0]"));
}

TEST_F(FileDropTest, DroppedFifoFailsLikeTheOpenCommand) {
    const std::string fifo = dir.filePath(QStringLiteral("pipe")).toStdString();
    // A fifo with no writer blocks a plain open for reading, so a load that waited on it would
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    drop({QUrl::fromLocalFile(QString::fromStdString(fifo))});
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [0:0]"));
}

} // namespace
} // namespace kvaros::test
