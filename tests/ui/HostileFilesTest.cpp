// Hostile files and faults met while opening: every input loads soundly or fails with the
// failure message, the earlier text, page and view state kept. Never a crash or a hang.
#include "WindowFixture.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvaros::test {
namespace {

// Reads the globals at the moment of the call, so comparing it with title() shows that the title
// followed the last change. A count of 3 at the top gives [3:0].
std::string pageTitle() {
    return QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine).toStdString();
}

// The usual course is to load with expectLoads, recheck the wrap against the raw bytes with
// expectLinesCoverAndFit, and then scroll and turn with exercise. The expected bytes come from the
// test, not from the store, so a loader that drops or alters the length of the text cannot agree
// with itself.
class HostileFilesTest : public WindowTest {
protected:
    // Opens through the dialog and expects a load: no message, the store's count shown.
    void expectLoads(const std::string& path, const char* what) {
        // Messages pile up over several opens in one test, so the earlier ones are dropped before
        // this load is judged.
        dialogs.messages.clear();
        openThroughDialog(path);
        EXPECT_TRUE(dialogs.messages.empty()) << what;
        EXPECT_EQ(LineCount, form->RichEdit1->lineCount()) << what;
        // The maximum is the count itself, not the last index: the bar can go one past the last
        // line, as exercise checks.
        EXPECT_EQ(form->ScrollBar2->Max(), LineCount) << what;
        EXPECT_EQ(title().toStdString(), pageTitle()) << what;
    }

    const document::TextStore& store() const { return form->RichEdit1->store(); }

    // Every byte of the file is in exactly one display line or line end, in order, and each
    // display line fits the store's width but for one character wider than the line.
    void expectLinesCoverAndFit(const std::string& bytes, const char* what) {
        const document::TextStore& s = store();
        // Offsets from the store index into bytes below, so the sizes must agree before the walk
        // starts.
        ASSERT_EQ(s.text().size(), bytes.size()) << what;
        const auto& adv = s.advances().units;
        // The width is turned into the units of the advances, which keeps the sums in whole
        // numbers with no rounding.
        const std::uint64_t width =
            static_cast<std::uint64_t>(form->RichEdit1->Width()) * document::kUnitsPerPixel;
        std::uint64_t at = 0;
        for (std::int64_t i = 0; i < s.displayLineCount(); ++i) {
            // The offset reached so far must be the start of the next line; a gap, an overlap or a
            // line out of order shows here.
            ASSERT_EQ(s.lineStart(i), at) << what << " line " << i;
            const std::uint64_t end = s.lineContentEnd(i);
            // Spaces at the end of a line are left out of its width, since they may hang past the
            // edge where the line was broken. Tabs are not spaces here and do count.
            std::uint64_t ink = end;
            while (ink > at && bytes[ink - 1] == ' ') {
                --ink;
            }
            std::uint64_t units = 0;
            for (std::uint64_t p = at; p < ink; ++p) {
                units += adv[static_cast<unsigned char>(bytes[p])];
            }
            // One character wider than the store still has to take a line of its own, or the wrap
            // could not move on. Two or more must have been broken.
            if (units > width) {
                ASSERT_EQ(ink - at, 1u) << what << ": line " << i << " wider than the store";
            }
            at = end;
            // Steps over one line end: CR, LF or CR LF. A line broken by the wrap has none, and
            // the next starts where its content ends. In LF CR x the first line takes the LF, the
            // second the CR, and x is the third.
            if (at < bytes.size() && bytes[at] == '\r') {
                ++at;
            }
            if (at < bytes.size() && bytes[at] == '\n' && (at == end || bytes[at - 1] == '\r')) {
                ++at;
            }
        }
        // Catches bytes left over after the last line. For an empty file both sides are 0.
        EXPECT_EQ(at, bytes.size()) << what;
    }

    // The drawn ink of each upright line stays within the advances the wrap summed for it:
    // in the band of line k nothing is darker than the page right of the longest of lines
    // k-1..k+1 (ascenders and descenders reach the neighbours), nor right of the store width.
    void expectInkWithinLines(const char* what) {
        ASSERT_EQ(Angle, 0);
        const QImage page = form->PaintBox1->page();
        const auto& adv = store().advances().units;
        const int step = form->LineStep();
        std::vector<double> length;
        // The last band may be cut by the page's edge: a page 100 high with a step of 30 gives
        // four bands, the last of 10 rows.
        for (int k = 0; k * step < page.height(); ++k) {
            double units = 0;
            for (const char c : form->RichEdit1->lineText(TopLine + k)) {
                units += adv[static_cast<unsigned char>(c)];
            }
            length.push_back(units / document::kUnitsPerPixel);
        }
        int inked = 0;
        for (int k = 0; k < static_cast<int>(length.size()); ++k) {
            double reach = length[static_cast<std::size_t>(k)];
            if (k > 0) {
                reach = std::max(reach, length[static_cast<std::size_t>(k - 1)]);
            }
            if (k + 1 < static_cast<int>(length.size())) {
                reach = std::max(reach, length[static_cast<std::size_t>(k) + 1]);
            }
            // A reach of 120.7 is cut to 120 and gives a limit of 122, so column 121 is the last
            // that may hold ink. The small margin allows for rounding and soft glyph edges.
            const int limit = std::min(static_cast<int>(reach) + 2, form->RichEdit1->Width() + 2);
            for (int y = k * step; y < std::min((k + 1) * step, page.height()); ++y) {
                for (int x = 0; x < page.width(); ++x) {
                    if (qGray(page.pixel(x, y)) < 200) {
                        ++inked;
                        ASSERT_LT(x, limit) << what << ": ink past line " << k << " at y " << y;
                    }
                }
            }
        }
        // A blank page would meet every limit above, so some ink is required too.
        EXPECT_GT(inked, 0) << what << ": nothing drawn";
    }

    // Scrolls to the end and back, turns the page and turns it back: the window stays usable.
    void exercise(const char* what) {
        std::int32_t pos = 0;
        form->ScrollBar2Scroll(form->ScrollBar2, platform::scBottom, pos);
        // The bottom of the bar puts TopLine one past the last line, not on the last page.
        EXPECT_EQ(TopLine, LineCount) << what;
        form->ScrollBar2Scroll(form->ScrollBar2, platform::scPageUp, pos);
        // Going up from there shows the last full page. A text shorter than a page stops at 0: 3
        // lines with room for 20 would otherwise give -17.
        EXPECT_EQ(TopLine, std::max(0, LineCount - form->LinesPerPage())) << what;
        QTest::keyClick(form->RichEdit1, Qt::Key_Down);
        // Each turn may wrap the text for another width, so the window's count is compared with
        // the store's again after each. The last turn must leave the page upright, because
        // expectInkWithinLines is called after this and requires angle 0.
        for (QAction* turn : {form->N4, form->N6, form->N5, form->N11}) {
            turn->trigger();
            EXPECT_EQ(LineCount, form->RichEdit1->lineCount()) << what;
            EXPECT_LE(TopLine, LineCount) << what;
            EXPECT_EQ(title().toStdString(), pageTitle()) << what;
        }
    }

    // Writes in blocks of 1 MiB, so the whole file is never held in memory; 2.5 MiB takes two full
    // blocks and a half one. byteAt gets the offset in the file, not in the block, and as a plain
    // function pointer it accepts only lambdas that capture nothing.
    std::string writeBig(const std::string& name, std::size_t size, char (*byteAt)(std::size_t)) {
        std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream out(path, std::ios::binary);
        std::string block(std::size_t{1} << 20, ' ');
        for (std::size_t done = 0; done < size; done += block.size()) {
            const std::size_t n = std::min(block.size(), size - done);
            for (std::size_t i = 0; i < n; ++i) {
                block[i] = byteAt(done + i);
            }
            out.write(block.data(), static_cast<std::streamsize>(n));
        }
        return path;
    }
};

TEST_F(HostileFilesTest, EmptyAndLineEndOnlyFilesCountByTheRule) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t count;
    };
    // A line end closes a line, and text after the last end adds one more, while an end with
    // nothing after it adds none. So abc CR LF counts 1 and abc CR LF def counts 2. CR CR LF LF CR
    // counts 4, as only the CR directly before an LF joins it.
    const Case cases[] = {
        {"empty", "", 0},
        {"one CR LF", "\r\n", 1},
        {"three LF", "\n\n\n", 3},
        {"CR, CR LF, LF, CR", "\r\r\n\n\r", 4},
        {"LF CR then text", "\n\rx", 3},
        {"no line end at the end", "abc", 1},
        {"two lines, no end", "abc\r\ndef", 2},
        {"ended line", "abc\r\n", 1},
        {"ended line and a blank one", "abc\r\n\r\n", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        expectLoads(writeFile("counts" + std::to_string(n++) + ".txt", c.bytes), c.name);
        EXPECT_EQ(LineCount, c.count) << c.name;
        expectLinesCoverAndFit(c.bytes, c.name);
    }
}

TEST_F(HostileFilesTest, EveryByteValueIsOneCharacterOfTheWidthDrawn) {
    std::string bytes;
    // The fixed seed makes every run use the same bytes, so a failure can be repeated.
    std::mt19937 engine(256);
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) {
        all[static_cast<std::size_t>(b)] = static_cast<char>(b);
    }
    // Forty shuffles put each value beside different neighbours, 10,240 bytes in all.
    for (int round = 0; round < 40; ++round) {
        std::shuffle(all.begin(), all.end(), engine);
        bytes += all;
    }
    expectLoads(writeFile("all-bytes.bin", bytes), "all bytes");
    // The 40 CRs and 40 LFs make at least 40 line ends, even if every CR were joined to an LF;
    // text after them and the wrap bring the count higher.
    ASSERT_GT(LineCount, 40);
    expectLinesCoverAndFit(bytes, "all bytes");
    expectInkWithinLines("all bytes");
    exercise("all bytes");
    expectInkWithinLines("all bytes after turning");
}

TEST_F(HostileFilesTest, BinaryFilesLoadAsText) {
    std::mt19937 engine(89);
    std::string png = "\x89PNG\r\n\x1a\n";
    const char header[] = "\0\0\0\rIHDR\0\0\4\0\0\0\3\0\x08\x06\0\0\0";
    // The header begins with a zero byte, so a string made from the pointer alone would be empty.
    // The length is given instead, less one for the literal's own terminator.
    png += std::string(header, sizeof header - 1);
    while (png.size() < 300000) {
        png.push_back(static_cast<char>(engine() & 0xFF));
    }
    std::vector<std::pair<std::string, std::string>> cases = {{"image", png}};
    QFile program(QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // Reads at most 4 MiB of the running test program, which on Linux is a real binary that is
    // sure to be at hand.
    const QByteArray exe = program.read(4 << 20);
    cases.emplace_back("executable",
                       std::string(exe.constData(), static_cast<std::size_t>(exe.size())));
    for (const auto& [name, bytes] : cases) {
        expectLoads(writeFile(name + ".bin", bytes), name.c_str());
        EXPECT_GT(LineCount, 0) << name;
        expectLinesCoverAndFit(bytes, name.c_str());
        exercise(name.c_str());
    }
}

TEST_F(HostileFilesTest, HugeLineAndTabLinesAreBrokenAndTheWindowStaysUsable) {
    const std::size_t huge = std::size_t{100} << 20;
    const std::string line = writeBig("huge-line.txt", huge, [](std::size_t i) {
        return static_cast<char>(0xE0 + i % 32); // Cyrillic letters, no space, no line end
    });
    expectLoads(line, "100 MiB line");
    EXPECT_GT(LineCount, 1000);
    // Built again by the formula given to writeBig, not read back from the store, so the two
    // formulas must stay the same.
    std::string bytes(huge, '\0');
    for (std::size_t i = 0; i < huge; ++i) {
        bytes[i] = static_cast<char>(0xE0 + i % 32);
    }
    expectLinesCoverAndFit(bytes, "100 MiB line");
    exercise("100 MiB line");
    expectInkWithinLines("100 MiB line");

    std::string tabs;
    for (int i = 0; i < 2000; ++i) {
        // The lines hold from 3000 to 4999 tabs, with nothing but tabs to break at.
        tabs += std::string(3000 + static_cast<std::size_t>(i), '\t') + "\r\n";
    }
    expectLoads(writeFile("tabs.txt", tabs), "tab lines");
    // The tab's advance depends on the font. If it is zero the lines never grow wide enough to
    // break, so more lines than the 2000 written are expected only when it has a width.
    if (store().advances().units['\t'] > 0) {
        EXPECT_GT(LineCount, 2000);
    }
    expectLinesCoverAndFit(tabs, "tab lines");
    exercise("tab lines");
}

TEST_F(HostileFilesTest, SparseFileOfFourGibibytesShowsItsTailOnTheLastLine) {
    // sysconf gives -1 when it cannot tell, and the test then runs. With 2,097,152 pages of 4096
    // bytes the product is about 8.6e9, below the limit, so the test is skipped.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    if (pages > 0 &&
        static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)) < 12e9) {
        GTEST_SKIP() << "needs about 12 GB of memory for a 4 GiB text and its index";
    }
    const std::string path = dir.filePath(QStringLiteral("sparse.txt")).toStdString();
    // The leading line end closes the line of zeros, so the tail stands on a line of its own;
    // substr(2) below takes those two bytes off again.
    const std::string tail = "\r\n" + cp1251(QStringLiteral("Хвост после четырёх гигабайт."));
    const off_t hole = off_t{4} << 30;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Growing the file this way leaves a hole that reads as zeros, so on a file system with
        // sparse files the 4 GiB are not written to disk.
        ASSERT_EQ(::ftruncate(fd, hole), 0);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), hole), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    expectLoads(path, "sparse");
    ASSERT_EQ(store().text().size(), static_cast<std::size_t>(hole) + tail.size());
    ASSERT_GE(LineCount, 2);
    EXPECT_EQ(form->RichEdit1->lineText(LineCount - 1), tail.substr(2));
    // The last line starts at 4,294,967,298. An index cut to 32 bits would give 2 here.
    EXPECT_GT(store().lineStart(LineCount - 1), std::uint64_t{0xFFFFFFFF});
    // The last page shows the tail: its band on the page has ink.
    std::int32_t pos = 0;
    form->ScrollBar2Scroll(form->ScrollBar2, platform::scBottom, pos);
    form->ScrollBar2Scroll(form->ScrollBar2, platform::scPageUp, pos);
    EXPECT_EQ(title().toStdString(), pageTitle());
    // These two bounds put the last line on the page, so the band computed from it below lies
    // within the image.
    ASSERT_LE(TopLine, LineCount - 1);
    ASSERT_GT(TopLine + form->LinesPerPage(), LineCount - 1);
    const int step = form->LineStep();
    const QImage page = form->PaintBox1->page();
    // With 1000 lines, TopLine 980 and a step of 20, the last line is 19 lines down and its band
    // starts at row 380.
    const int band = (LineCount - 1 - TopLine) * step;
    int ink = 0;
    for (int y = band; y < std::min(band + step, page.height()); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            ink += qGray(page.pixel(x, y)) < 160 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    ::unlink(path.c_str());
}

TEST_F(HostileFilesTest, SymbolicLinks) {
    openThroughDialog(writeFile("shown.txt", "one\r\ntwo\r\n"));
    const std::string target = writeFile("target.txt", "a\r\nb\r\nc\r\n");
    const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
    // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a load that
    // simply opened it would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string pointsTo;
        bool opens;
        bool message;
    };
    // Links that lead to nothing are ignored without a notice or a message; the FIFO exists, so
    // the notice comes first and then the failure. Each name is also the link's file name, which
    // is what makes the loop point to itself.
    const Case cases[] = {
        {"dangling", dir.filePath(QStringLiteral("gone.txt")).toStdString(), false, false},
        {"loop", dir.filePath(QStringLiteral("loop")).toStdString(), false, false},
        {"to a FIFO", fifo, false, true},
        {"to a file", target, true, false},
    };
    for (const Case& c : cases) {
        const std::string link = dir.filePath(QString::fromUtf8(c.name)).toStdString();
        ASSERT_EQ(::symlink(c.pointsTo.c_str(), link.c_str()), 0) << c.name;
        dialogs.messages.clear();
        dialogs.pauses.clear();
        const QString before = title();
        openThroughDialog(link);
        EXPECT_EQ(dialogs.messages.size(), c.message ? 1u : 0u) << c.name;
        EXPECT_EQ(dialogs.pauses.size(), c.opens || c.message ? 1u : 0u) << c.name;
        EXPECT_EQ(title(), c.opens ? QStringLiteral("Кварос 8-)  [3:0]") : before) << c.name;
    }
}

// The child of a fork limits its address space below the file's size and opens it through
// the window: the failure message, the earlier text kept. It answers by its exit code.
TEST_F(HostileFilesTest, NotEnoughMemoryFailsAndKeepsTheEarlierText) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space up front";
#else
    openThroughDialog(writeFile("small.txt", "first\r\nsecond\r\nthird\r\n"));
    ASSERT_EQ(LineCount, 3);
    const std::string big = dir.filePath(QStringLiteral("big.txt")).toStdString();
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // A sparse 1 GiB, four times the room the child leaves itself below.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
    }
    const QImage page = form->PaintBox1->page();
    const QString before = title();
    // The limit is set in a child because a lowered hard limit cannot normally be raised again and
    // would bind the tests that follow. The child inherits the window, the loaded text and the
    // copies in page and before.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Assertions failing in the child would not reach the parent's results, so plain tests collect
    // an exit code here. Each path must leave through _exit, or the child would go on running the
    // remaining tests as a second process.
    if (child == 0) {
        ::alarm(60); // a hang in the child fails the test instead of stalling it
        std::ifstream status("/proc/self/status");
        std::string key;
        long kib = 0;
        // Reads word by word up to the key; the number after it is the current address space in
        // KiB. If the key is not found, kib stays 0 and the child ends with 10.
        while (status >> key && key != "VmSize:") {
        }
        status >> kib;
        // The present size plus 256 MiB: 500,000 KiB gives 780,435,456 bytes. The window can go on
        // working, but another 1 GiB does not fit, whatever the process started with.
        const rlim_t limit = static_cast<rlim_t>(kib) * 1024 + (rlim_t{256} << 20);
        const rlimit cap{limit, limit};
        if (kib <= 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) {
            ::_exit(10);
        }
        dialogs.messages.clear();
        form->OpenFileByName(big);
        // The codes add up, so 3 means both no message and a changed count or title. Their sum is
        // at most 7, which keeps 10 distinct for a limit that could not be set.
        int code = 0;
        if (dialogs.messages.size() != 1 || dialogs.messages.front() != kLoadFailure) {
            code |= 1;
        }
        if (LineCount != 3 || form->RichEdit1->lineCount() != 3 || title() != before) {
            code |= 2;
        }
        if (form->PaintBox1->page() != page || form->Panel3->isVisible()) {
            code |= 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash or the alarm ends the child by a signal, which has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: no failure message, 2: count or title changed, 4: page or notice changed, "
           "10: could not limit the address space";
#endif
}

TEST_F(HostileFilesTest, AwkwardNamesOpenFromTheDialog) {
    const char* names[] = {
        "Книга о ёлках.txt",    "  два пробела впереди.txt",        "-n",
        "--help.txt",           "-начало с дефиса и пробелом .txt", "имя\tс табуляцией.txt",
        "кавычки \"'`$(x).txt",
    };
    // Each file has one line more than the one before, so the expected title differs every time
    // and a name that failed to open would leave the previous count showing.
    int lines = 1;
    for (const char* name : names) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            text += "line\r\n";
        }
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        dialogs.openAnswers.emplace_back(path);
        form->N2->trigger();
        EXPECT_TRUE(dialogs.messages.empty()) << name;
        EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [%1:0]").arg(lines)) << name;
        ++lines;
    }
}

// A name in the bytes of another code page cannot pass through the dialog: the dialog gives
// a QString, which holds only Unicode, and the bytes do not come back from it. The command
// line passes such a name as bytes (OpenCommandTest). From the dialog it names no file, so
// nothing happens and the view stays as it was.
TEST_F(HostileFilesTest, NameThatIsNotUtf8CannotComeBackFromTheDialog) {
    openThroughDialog(writeFile("shown.txt", "one\r\n"));
    // The first byte starts a two-byte UTF-8 sequence, but the second is no continuation byte, so
    // decoding cannot keep the name.
    const std::string bytes = dir.path().toStdString() + "/\xcf\xf0\xe8\xe2\xe5\xf2.txt";
    {
        std::ofstream out(bytes, std::ios::binary);
        out << "abc\r\ndef\r\n";
    }
    const QString shown = QFile::decodeName(QByteArray::fromStdString(bytes));
    // The test depends on the name being lost: if it came back whole, the file would be found and
    // the checks below would not apply.
    ASSERT_NE(QFile::encodeName(shown).toStdString(), bytes) << "the name now round-trips";
    dialogs.pauses.clear();
    dialogs.openAnswers.emplace_back(shown);
    form->N2->trigger();
    // No pause means that the open ended before the wait notice.
    EXPECT_TRUE(dialogs.pauses.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(title(), QStringLiteral("Кварос 8-)  [1:0]"));
    ::unlink(bytes.c_str()); // the scratch folder cannot name it to remove it
}

} // namespace
} // namespace kvaros::test
