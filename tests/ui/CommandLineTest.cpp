#include <CommandLine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvaros {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::optional<std::string> file;
    const char* messageStart; // UTF-8
};

TEST(CommandLineTest, ArgumentsTable) {
    const Case cases[] = {
        {{}, Action::Run, std::nullopt, ""},
        {{"book.txt"}, Action::Run, "book.txt", ""},
        {{"--help"}, Action::Help, std::nullopt, "Использование: kvaros"},
        {{"-h"}, Action::Help, std::nullopt, "Использование: kvaros"},
        {{"-help"}, Action::Help, std::nullopt, "Использование: kvaros"},
        {{"book.txt", "--version"}, Action::Version, std::nullopt, "kvaros " KVAROS_VERSION "\n"},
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
        std::string shown;
        for (const std::string& a : c.arguments) {
            shown += "[" + a + "]";
        }
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.file, c.file) << shown;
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
    for (const char* option : {"-h, --help", "-v, --version", "  --  "}) {
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
    }
}

} // namespace
} // namespace kvaros
