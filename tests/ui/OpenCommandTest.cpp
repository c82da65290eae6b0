/*
 * Opens files through the dialog command and by name, and checks what the window shows afterwards.
 * The fixture's dialogs answer from a queue and record pauses and messages, so a test supplies a
 * path, runs the command, then reads those records along with the title, the bars and the line
 * count. A good file appears after a notice and one pause; a failing one must leave the earlier
 * text and place as they were. Two helpers change the thread's capabilities and standard error for
 * a scope and put them back in their destructors, so the point where they are declared matters.
 */
#include "WindowFixture.h"

#include <QPlainTextEdit>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvaros::test {
namespace {

class OpenTest : public WindowTest {
protected:
    // Gives n lines short enough not to wrap at the fixture's width, so the tests can expect
    // LineCount to equal n.
    std::string manyLines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += cp1251(QStringLiteral("Строка номер %1 текста.\r\n").arg(i));
        }
        return text;
    }
};

TEST_F(OpenTest, NothingHappensForCancelBlankMissingOrFolder) {
    struct Case {
        const char* name;
        // No value means the dialog was cancelled, which is a different case from an answer of
        // blanks.
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {"cancel", std::nullopt},
        {"blank", QStringLiteral("   \t ")},
        {"missing", dir.filePath(QStringLiteral("нет-такого.txt"))},
        {"folder", dir.path()},
    };
    for (const Case& c : cases) {
        dialogs.openAnswers.push_back(c.answer);
        form->N2->trigger();
        EXPECT_TRUE(dialogs.pauses.empty()) << c.name;
        EXPECT_TRUE(dialogs.messages.empty()) << c.name;
        EXPECT_FALSE(form->Panel3->isVisible()) << c.name;
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [0:0]")) << c.name;
    }
}

TEST_F(OpenTest, SuccessShowsNoticeDuringPauseThenTheFirstPage) {
    const std::string path = writeFile("книга.txt", manyLines(100));
    bool noticeShown = false;
    QString notice;
    // The notice is up only while the pause runs, so its state is caught in the callback and
    // checked after the command has returned.
    dialogs.duringPause = [&] {
        noticeShown = form->Panel3->isVisible();
        notice = form->Memo2->toPlainText();
    };
    openThroughDialog(path);
    // One second, the load running meanwhile (see LoadDuringNoticeTest).
    ASSERT_EQ(dialogs.pauses.size(), 1u);
    EXPECT_EQ(dialogs.pauses.front(), 1000);
    EXPECT_TRUE(noticeShown);
    EXPECT_EQ(notice, QStringLiteral("Подождите.\nИдет загрузка..."));
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(LineCount, 100);
    EXPECT_EQ(form->ScrollBar1->Max(), 100);
    EXPECT_EQ(form->ScrollBar2->Max(), 100);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [100:0]"));
    EXPECT_EQ(form->RichEdit1->Width(), form->PaintBox1->width());
    EXPECT_EQ(form->RichEdit1->Height(), form->PaintBox1->height());
}

TEST_F(OpenTest, OpeningResetsTheAngleAndStartsAnotherFileAtItsTop) {
    openThroughDialog(writeFile("a.txt", manyLines(300)));
    std::int32_t scratch = 0;
    form->ScrollBar2Scroll(form->ScrollBar2, 3, scratch);
    form->N4->trigger();
    ASSERT_GT(TopLine, 0);
    ASSERT_EQ(Angle, 90);
    openThroughDialog(writeFile("b.txt", manyLines(50)));
    EXPECT_EQ(Angle, 0);
    EXPECT_EQ(TopLine, 0);
    EXPECT_EQ(form->ScrollBar2->Position(), 0);
    EXPECT_EQ(form->ScrollBar1->Position(), 0);
    EXPECT_TRUE(form->ScrollBar2->isVisible());
    EXPECT_FALSE(form->ScrollBar1->isVisible());
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [50:0]"));
}

// The shown file opened again keeps the place under any name that leads to it; another file
// of the same bytes starts at its top.
TEST_F(OpenTest, ReopeningTheShownFileUnderAnyOfItsNamesKeepsThePlace) {
    const std::string path = writeFile("a.txt", manyLines(300));
    const std::string link = dir.filePath(QStringLiteral("link.txt")).toStdString();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    const struct {
        const char* name;
        std::string again;
        bool keeps;
    } cases[] = {
        {"the same name", path, true},
        {"through the folder's \".\"", dir.path().toStdString() + "/./a.txt", true},
        {"through a link", link, true},
        {"a copy", writeFile("copy.txt", manyLines(300)), false},
    };
    for (const auto& c : cases) {
        openThroughDialog(path);
        std::int32_t scratch = 0;
        form->ScrollBar2Scroll(form->ScrollBar2, 3, scratch);
        // The place is read anew in each case, since a case that keeps it lets the next one start
        // further down.
        const std::int32_t top = TopLine;
        ASSERT_GT(top, 0) << c.name;
        openThroughDialog(c.again);
        EXPECT_EQ(TopLine, c.keeps ? top : 0) << c.name;
        EXPECT_EQ(form->ScrollBar2->Position(), TopLine) << c.name;
    }
}

TEST_F(OpenTest, FailuresKeepTheEarlierTextAndState) {
    openThroughDialog(writeFile("a.txt", manyLines(120)));
    std::int32_t scratch = 0;
    form->ScrollBar2Scroll(form->ScrollBar2, 3, scratch);
    const QString before = title();
    const std::int32_t top = TopLine;
    const QImage page = form->PaintBox1->page();

    const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.filePath(QStringLiteral("sock")).toStdString();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array, 108 bytes on Linux. snprintf stops at its size and adds the
    // closing zero, so the temporary folder's path has to be short enough for the socket to get
    // its full name.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // These exist but are not regular files. Where a missing name or a folder is passed over
    // without a word, each of these must give one message.
    const std::vector<std::string> failing = {fifo, socketPath, "/dev/zero"};
    for (const std::string& path : failing) {
        dialogs.messages.clear();
        openThroughDialog(path);
        ASSERT_EQ(dialogs.messages.size(), 1u) << path;
        EXPECT_EQ(dialogs.messages.front(), kLoadFailure);
        EXPECT_FALSE(form->Panel3->isVisible());
        EXPECT_EQ(title(), before) << path;
        EXPECT_EQ(TopLine, top);
        EXPECT_EQ(LineCount, 120);
        EXPECT_EQ(form->RichEdit1->lineCount(), 120);
        EXPECT_EQ(form->PaintBox1->page(), page);
    }
    ::close(sock);
}

// Root reads every file whatever its mode; without the two capabilities that allow it, this
// thread (the one that opens files) meets the file's mode as any other user does.
class WithoutReadingEveryFile {
public:
    // Only the effective sets are lowered. The permitted ones are passed back unchanged, which is
    // what lets the destructor raise the two capabilities again. If either call fails, lowered_
    // stays false and nothing has changed.
    WithoutReadingEveryFile() {
        // Version 3 describes 64 capabilities in two 32-bit words, hence the arrays of two. The
        // pid left at zero means the calling thread.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // The quotient picks the word and the remainder the bit. CAP_DAC_READ_SEARCH is 2, so
            // 2 / 32 gives word 0 and 2 % 32 gives bit 2.
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        }
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutReadingEveryFile() {
        // Without a lowering there is nothing to put back, and after a failed capget saved_ may
        // still hold zeros, which would drop every capability.
        if (lowered_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutReadingEveryFile(const WithoutReadingEveryFile&) = delete;
    WithoutReadingEveryFile& operator=(const WithoutReadingEveryFile&) = delete;
    // True also for an ordinary user, for whom clearing bits that are already clear succeeds; it
    // says that the call worked, not that anything was given up.
    bool lowered() const { return lowered_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

TEST_F(OpenTest, UnreadableFileFailsAndKeepsTheEarlierText) {
    openThroughDialog(writeFile("a.txt", manyLines(120)));
    const QString before = title();
    const std::string unreadable = writeFile("locked.txt", "secret");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    const WithoutReadingEveryFile asAnotherUser;
    if (::geteuid() == 0 && !asAnotherUser.lowered()) {
        GTEST_SKIP() << "running as root, which may read every file, and unable to give that up";
    }
    // Opening the file directly proves that its mode really stops this thread, so the failure
    // expected below comes from the permission.
    const int probe = ::open(unreadable.c_str(), O_RDONLY);
    ASSERT_EQ(probe, -1);
    ASSERT_EQ(errno, EACCES);
    dialogs.messages.clear();
    openThroughDialog(unreadable);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.front(), kLoadFailure);
    EXPECT_EQ(title(), before);
    EXPECT_EQ(LineCount, 120);
}

TEST_F(OpenTest, FileDeletedDuringThePauseFails) {
    openThroughDialog(writeFile("a.txt", manyLines(10)));
    const std::string doomed = writeFile("doomed.txt", manyLines(40));
    // Set only now, because the first opening pauses as well and would have removed the file too
    // early. Unlike a file missing from the start, one that goes after the command has begun is
    // reported.
    dialogs.duringPause = [&] { ::unlink(doomed.c_str()); };
    openThroughDialog(doomed);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(LineCount, 10);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [10:0]"));
}

TEST_F(OpenTest, CommandLineNameOpensLikeTheDialog) {
    const std::string path = writeFile("-начало с дефиса.txt", manyLines(7));
    form->OpenFileByName(path);
    EXPECT_EQ(dialogs.pauses.size(), 1u);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [7:0]"));
}

// Standard error, caught in a file while it lives.
class CapturedStderr {
public:
    // Works on descriptor 2 itself, so output that bypasses the stdio stream is caught too. The
    // flush comes first so that text buffered earlier still goes to the old destination.
    CapturedStderr() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        if (file_ != nullptr && saved_ >= 0) {
            ::dup2(::fileno(file_), 2);
        }
    }
    ~CapturedStderr() { restore(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What was written, the toolkit's own lines left out.
    std::string programLines() {
        // Capturing ends with the first call: restore flushes what is pending into the file before
        // it is read back.
        restore();
        std::string text;
        if (file_ != nullptr) {
            // The duplicated descriptor shares its offset with the file, so after the writing it
            // stands at the end and has to be rewound.
            std::fseek(file_, 0, SEEK_SET);
            char line[4096];
            while (std::fgets(line, sizeof line, file_) != nullptr) {
                // fgets returns at most 4095 characters at a time, so a longer line arrives in
                // pieces and only a piece beginning with the prefix is kept.
                if (std::strncmp(line, "kvaros", 6) == 0) {
                    text += line;
                }
            }
        }
        return text;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            // Marks the work as done, so the destructor does nothing after programLines has
            // already restored the stream.
            saved_ = -1;
        }
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// A name on the command line that cannot be opened is told on standard error and in the
// message box, the notice is never shown, and the window stays empty and opens the next file.
TEST_F(OpenTest, BadNameOnTheCommandLineIsToldAndTheWindowStaysUsable) {
    const std::string file = writeFile("a.txt", "abc\r\n");
    const std::string locked = writeFile("locked.txt", "secret");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string fifo = dir.filePath(QStringLiteral("канал")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dangling = dir.filePath(QStringLiteral("ссылка")).toStdString();
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    const std::string loop = dir.filePath(QStringLiteral("петля")).toStdString();
    // This link names itself, so following it never reaches a file.
    ASSERT_EQ(::symlink("петля", loop.c_str()), 0);
    const WithoutReadingEveryFile asAnotherUser;
    const bool mayReadEverything = ::geteuid() == 0 && !asAnotherUser.lowered();

    struct Case {
        std::string name;
        const char* reason; // UTF-8
    };
    // A blank name is reported here, though as a dialog answer it is ignored. Adding "/x" to a
    // regular file puts that file where a folder is needed, and a dangling link gives the same
    // reason as a missing name.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("нет-такого.txt")).toStdString(), "нет такого файла"},
        {dangling, "нет такого файла"},
        {"", "имя файла пустое"},
        {" \t ", "имя файла пустое"},
        {dir.path().toStdString(), "это папка, а не файл"},
        {fifo, "это именованный канал, а не обычный файл"},
        {"/dev/null", "это устройство, а не обычный файл"},
        {file + "/x", "одна из папок пути — не папка"},
        {loop, "символьные ссылки идут по кругу"},
        {locked, "нет прав на чтение"},
    };
    for (const Case& c : cases) {
        if (c.name == locked && mayReadEverything) {
            continue; // root reads it, and could not give that up
        }
        const QString name = QString::fromStdString(c.name);
        const QString reason = QString::fromUtf8(c.reason);
        dialogs.messages.clear();
        dialogs.pauses.clear();
        CapturedStderr err;
        form->OpenNamedFile(c.name);
        EXPECT_EQ(
            err.programLines(),
            QStringLiteral("kvaros: не удаётся открыть «%1»: %2\n").arg(name, reason).toStdString())
            << c.name;
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.messages.front(),
                  QStringLiteral("Не удаётся открыть «%1»:\n%2.").arg(name, reason))
            << c.name;
        EXPECT_TRUE(dialogs.pauses.empty()) << c.name;
        EXPECT_FALSE(form->Panel3->isVisible()) << c.name;
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [0:0]")) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
    }
    // The window still opens a file, from the menu and from a name, and says nothing then.
    dialogs.messages.clear();
    CapturedStderr err;
    openThroughDialog(writeFile("b.txt", numberedLines(3)));
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [3:0]"));
    form->OpenNamedFile(file);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [1:0]"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(err.programLines(), "");
}

TEST_F(OpenTest, NameThatIsNotUtf8OpensFromTheCommandLine) {
    const std::string path = dir.path().toStdString() + "/\xcf\xf0\xe8.txt";
    {
        // The byte CF opens a two-byte UTF-8 sequence, but F0 can't continue it, so the name is
        // not valid UTF-8. fopen gets the bytes as they are, with no conversion through QString.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("abc\r\ndef\r\n", f);
        std::fclose(f);
    }
    form->OpenFileByName(path);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [2:0]"));
}

TEST_F(OpenTest, ResizeRecountsAndKeepsTheReadersPlace) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += cp1251(QStringLiteral("Абзац%1 ").arg(i));
        for (int w = 0; w < 60; ++w) {
            text += cp1251(QStringLiteral("слово "));
        }
        text += "\r\n";
    }
    openThroughDialog(writeFile("long.txt", text));
    const std::int32_t wide = LineCount;
    for (int i = 0; i < 30; ++i) {
        std::int32_t scratch = 0;
        form->ScrollBar2Scroll(form->ScrollBar2, 1, scratch);
    }
    // Move to the start of a paragraph so the place is easy to name.
    while (!form->RichEdit1->lineText(TopLine).starts_with(cp1251(QStringLiteral("Абзац")))) {
        std::int32_t scratch = 0;
        form->ScrollBar2Scroll(form->ScrollBar2, 1, scratch);
    }
    // Nine bytes cover the five letters, a number of up to two digits and the space after it, one
    // byte each in this encoding, so paragraph 1 isn't mistaken for 10. The copy is taken before
    // the resize wraps the text anew.
    const std::string head(form->RichEdit1->lineText(TopLine).substr(0, 9));
    setOuterSize(700, 600);
    EXPECT_GT(LineCount, wide);
    EXPECT_EQ(LineCount, form->RichEdit1->lineCount());
    EXPECT_EQ(form->ScrollBar2->Max(), LineCount);
    EXPECT_TRUE(form->RichEdit1->lineText(TopLine).starts_with(head));
    EXPECT_EQ(form->ScrollBar2->Position(), TopLine);
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine));
}

} // namespace
} // namespace kvaros::test
