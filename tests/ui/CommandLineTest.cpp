#include <CommandLine.h>

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kvaros {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string> arguments;
    Action action;
    // Compared as an optional, so "no file" differs from an empty name. {"book.txt", "--version"}
    // must give nullopt: the name is dropped once another action wins.
    std::optional<std::string> file;
    // Empty means the message must be empty too; otherwise only its beginning is fixed, so the
    // rest of the wording may change freely.
    const char* messageStart; // UTF-8
};

TEST(CommandLineTest, ArgumentsTable) {
    const Case cases[] = {
        {{}, Action::Run, std::nullopt, ""},
        {{"book.txt"}, Action::Run, "book.txt", ""},
        {{"--help"}, Action::Help, std::nullopt, "Использование: kvaros"},
        {{"-h"}, Action::Help, std::nullopt, "Использование: kvaros"},
        {{"-help"}, Action::Help, std::nullopt, "Использование: kvaros"},
        {{"book.txt", "--version"},
         Action::Version,
         std::nullopt,
         "kvaros " KVAROS_VERSION "\nCopyright"},
        {{"-v"}, Action::Version, std::nullopt, "kvaros " KVAROS_VERSION "\n"},
        // The toolkit's own options are nobody's here.
        {{"-reverse"}, Action::Error, std::nullopt, "kvaros: неизвестный параметр «-reverse»\n"},
        {{"-platform", "offscreen"},
         Action::Error,
         std::nullopt,
         "kvaros: неизвестный параметр «-platform»\n"},
        {{"-qwindowtitle", "x", "a.txt"},
         Action::Error,
         std::nullopt,
         "kvaros: неизвестный параметр «-qwindowtitle»\n"},
        {{"--шрифт"}, Action::Error, std::nullopt, "kvaros: неизвестный параметр «--шрифт»\n"},
        {{"--help=yes"},
         Action::Error,
         std::nullopt,
         "kvaros: параметр «--help» не принимает значения\n"},
        {{"a.txt", "b.txt"}, Action::Error, std::nullopt, "kvaros: можно открыть только один"},
        // "--" ends the options; "-" alone is a name.
        {{"--", "-reverse"}, Action::Run, "-reverse", ""},
        {{"--", "--help"}, Action::Run, "--help", ""},
        {{"-"}, Action::Run, "-", ""},
        // A name that is no valid UTF-8 comes back byte for byte.
        {{"\xcf\xf0\xe8\xe2\xe5\xf2.txt"}, Action::Run, "\xcf\xf0\xe8\xe2\xe5\xf2.txt", ""},
        {{"--", "\xff-\x80"}, Action::Run, "\xff-\x80", ""},
    };
    for (const Case& c : cases) {
        // Names the failing row, each argument in brackets so that the boundaries show: {"--",
        // "-reverse"} gives "[--][-reverse]".
        std::string shown;
        for (const std::string& a : c.arguments) {
            shown += "[" + a + "]";
        }
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.file, c.file) << shown;
        // Needs its own branch, since every string starts with the empty one and startsWith would
        // pass for any message.
        if (*c.messageStart == '\0') {
            EXPECT_TRUE(line.message.isEmpty()) << shown;
        } else {
            EXPECT_TRUE(line.message.startsWith(QString::fromUtf8(c.messageStart)))
                << shown << ": " << line.message.toStdString();
        }
        if (c.action == Action::Error) {
            EXPECT_TRUE(line.message.endsWith(QStringLiteral("Подробнее: kvaros --help\n")))
                << shown;
        }
    }
}

TEST(CommandLineTest, UsageNamesEveryOption) {
    const QString usage = usageText();
    // The spaces around the last "--" matter: without them it would already be found inside
    // "--help".
    for (const char* option : {"-h, --help", "-v, --version", "  --  "}) {
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
    }
}

std::string contents(std::FILE* file) {
    // Returns to the start after the writes; a stream open for both needs a reposition between
    // writing and reading. The stream stays open, for the caller to close.
    std::fseek(file, 0, SEEK_SET);
    std::string text;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Appends only what was read: 1200 bytes arrive as 512, 512 and 176.
        text.append(buffer, got);
    }
    return text;
}

// --help and --version end with status 1 and say why when their text cannot be written.
TEST(CommandLineTest, AnswerThatCannotBeWrittenIsAnError) {
    const QString answer = usageText();
    struct WriteCase {
        const char* name;
        std::FILE* out;
        int status;
        const char* err; // UTF-8
    };
    std::FILE* written = std::tmpfile();
    ASSERT_NE(written, nullptr);
    // Opening this device succeeds; it is writing to it that fails for want of space, and with a
    // buffered stream perhaps not before the flush.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // A stream open for reading only takes no writes: a closed output as far as it is concerned.
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    const WriteCase cases[] = {
        {"a file", written, 0, ""},
        {"/dev/full", full, 1, "kvaros: ошибка записи: на устройстве не осталось места\n"},
        {"read only", readOnly, 1, "kvaros: ошибка записи: вывод закрыт\n"},
    };
    for (const WriteCase& c : cases) {
        // A fresh stream for each case, so that one case's error text cannot show up in the next.
        std::FILE* err = std::tmpfile();
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(writeAnswer(answer, c.out, err), c.status) << c.name;
        EXPECT_EQ(contents(err), c.err) << c.name;
        std::fclose(err);
    }
    // Only the first case writes here, so the file must hold the answer exactly once, in UTF-8.
    EXPECT_EQ(contents(written), answer.toStdString());
    for (std::FILE* file : {written, full, readOnly}) {
        std::fclose(file);
    }
}

// The version, then the copyright exactly as the licence has it, then the licence named.
TEST(CommandLineTest, VersionNamesTheCopyrightAndTheLicence) {
    const QStringList lines = versionText().split(QLatin1Char('\n'));
    // Stops the test here if there are fewer lines, because lines[0] to lines[2] are indexed
    // below.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("kvaros " KVAROS_VERSION));
    QFile licence(QStringLiteral(KVAROS_SOURCE_DIR "/LICENSE"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    const QStringList licenceLines = QString::fromUtf8(licence.readAll()).split(QLatin1Char('\n'));
    // Looks for a whole equal line in the list, not a part of one, so a changed year or a stray
    // space fails.
    EXPECT_TRUE(licenceLines.contains(lines[1])) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Copyright"))) << lines[1].toStdString();
    EXPECT_TRUE(licenceLines.constFirst().startsWith(QStringLiteral("MIT")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Лицензия MIT"))) << lines[2].toStdString();
}

} // namespace
} // namespace kvaros
