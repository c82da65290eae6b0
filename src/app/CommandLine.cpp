/*
 * Turns the program's arguments into one CommandLine value and holds the texts and the writer for
 * the answers that go to a terminal. Arguments are widened byte by byte, parsed, and then either
 * narrowed back to bytes for the file name or decoded as UTF-8 for a message. Every rejected
 * command line leaves through one helper, so errors share their prefix and closing hint. Nothing
 * here prints a parse result or exits; that is left to the caller.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace kvaros {

namespace {

// Arguments go through the parser as Latin-1, one character a byte, so that a file name
// comes back with exactly its bytes; option names are ASCII and parse the same.
QString fromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Undoes the byte-per-character form for display only: "ф" arrives as the two characters D1 84 and
// becomes one letter again. Bytes that are not valid UTF-8 turn into replacement characters, so
// the result must not be used as a file name.
QString readable(const QString& latin1) {
    return QString::fromUtf8(latin1.toLatin1());
}

CommandLine failure(const QString& text) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.message = QStringLiteral("kvaros: %1\nПодробнее: kvaros --help\n").arg(text);
    return result;
}

// The argument as the user typed it that names an option the parser did not know.
QString typedOption(const QStringList& arguments, const QStringList& unknown) {
    // Parser names lack dashes and values, so each argument is reduced the same way before
    // comparing: "--foo=bar" becomes "foo", yet is reported whole.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--")) {
            break;
        }
        QString name = argument;
        while (name.startsWith(QLatin1Char('-'))) {
            name.remove(0, 1);
        }
        name = name.section(QLatin1Char('='), 0, 0);
        // The dash test keeps a file that happens to be called "foo" from being blamed for an
        // unknown "--foo".
        if (argument.startsWith(QLatin1Char('-')) && !name.isEmpty() && unknown.contains(name)) {
            return readable(argument);
        }
    }
    // Reached when no argument matched; unknown must not be empty here, which the caller checks
    // first.
    return QLatin1String("-") + readable(unknown.constFirst());
}

QString writeErrorReason(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на устройстве не осталось места");
    case EBADF:
        return QStringLiteral("вывод закрыт");
    case EPIPE:
        return QStringLiteral("канал закрыт");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EDQUOT:
        return QStringLiteral("превышена квота");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

QString versionText() {
    // KVAROS_VERSION has to expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral("kvaros %1\n"
                          "Copyright (c) 2026 The Kvaros developers\n"
                          "Лицензия MIT <https://opensource.org/licenses/MIT>: это свободная "
                          "программа, без каких-либо гарантий.\n")
        .arg(QStringLiteral(KVAROS_VERSION));
}

int writeAnswer(const QString& text, std::FILE* out, std::FILE* err) {
    const QByteArray bytes = text.toUtf8();
    // Cleared so that an older error is not reported as the reason for this one.
    errno = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    const bool written = std::fwrite(bytes.constData(), 1, size, out) == size;
    // The text may still sit in the stream's buffer after fwrite, so a full disk can show up only
    // at this flush.
    const bool flushed = std::fflush(out) == 0;
    if (written && flushed && std::ferror(out) == 0) {
        return 0;
    }
    // Saved before the calls below can overwrite it.
    const int error = errno;
    std::fputs(
        qUtf8Printable(QStringLiteral("kvaros: ошибка записи: %1\n").arg(writeErrorReason(error))),
        err);
    return 1;
}

// The exit statuses listed at the end are a promise to scripts: status 1 for a failed write is
// what writeAnswer returns, so change both together.
QString usageText() {
    return QStringLiteral(
        "Использование: kvaros [ПАРАМЕТР]... [--] [ФАЙЛ]\n"
        "Кварос показывает текстовый файл страницей, которую можно повернуть набок\n"
        "или вверх ногами, чтобы читать лёжа. ФАЙЛ открывается при запуске так же,\n"
        "как его открыла бы команда «Файл → Открыть»; если его открыть нельзя,\n"
        "программа скажет почему, а окно останется пустым.\n"
        "\n"
        "Параметры:\n"
        "  -h, --help     показать эту справку и выйти\n"
        "  -v, --version  показать версию и выйти\n"
        "  --             конец параметров: дальше имя файла, даже если оно\n"
        "                 начинается с «-»\n"
        "\n"
        "Параметры самой библиотеки Qt (-platform, -reverse и другие) программа\n"
        "не принимает; Qt настраивается переменными окружения, например\n"
        "QT_QPA_PLATFORM и QT_SCALE_FACTOR.\n"
        "\n"
        "Код выхода: 0 — всё хорошо, 1 — окно открыть негде (нет дисплея) или\n"
        "не удалось записать ответ, 2 — ошибка в командной строке.\n");
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    // The parser skips the first entry as the program's name, hence the mid(1) wherever the list
    // is searched later.
    QStringList list{QStringLiteral("kvaros")};
    for (const std::string& argument : arguments) {
        list.append(fromBytes(argument));
    }

    QCommandLineParser parser;
    // "-help" is "--help", and "-reverse" one unknown option, not six short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // parse() only reports failure, where process() would print its own message and exit.
    if (!parser.parse(list)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            return failure(QStringLiteral("неизвестный параметр «%1»")
                               .arg(typedOption(list.mid(1), parser.unknownOptionNames())));
        }
        // The only other failure of options without values: a value given to one.
        for (const QString& argument : list.mid(1)) {
            if (argument == QLatin1String("--")) {
                break;
            }
            // For "--help=1" the section call drops "=1", so the message names "--help".
            if (argument.startsWith(QLatin1Char('-')) && argument.contains(QLatin1Char('='))) {
                return failure(QStringLiteral("параметр «%1» не принимает значения")
                                   .arg(readable(argument.section(QLatin1Char('='), 0, 0))));
            }
        }
        return failure(parser.errorText());
    }

    CommandLine result;
    // Help is tested before version, and both before the file count: "-v -h a b" prints the usage
    // text. An option error has already returned by now, even beside --help.
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::Help;
        result.message = usageText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::Version;
        result.message = versionText();
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        return failure(
            QStringLiteral("можно открыть только один файл, а названо %1").arg(files.size()));
    }
    if (files.size() == 1) {
        // Exact inverse of fromBytes: every character is at most 0xFF, so no byte is lost.
        const QByteArray bytes = files.constFirst().toLatin1();
        result.file = std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return result;
}

} // namespace kvaros
