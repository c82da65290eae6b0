#include "WindowFixture.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

namespace kvaros::test {
namespace {

QString readSource(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The text between the first match of from and the next match of to after it.
QString between(const QString& text, const QString& from, const QString& to) {
    const qsizetype start = text.indexOf(from);
    if (start < 0) {
        return {};
    }
    const qsizetype end = text.indexOf(to, start + from.size());
    return text.mid(start, end < 0 ? -1 : end - start);
}

// A line of a desktop entry, by its key.
QString desktopValue(const QString& entry, const QString& key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// The documents that describe the program, each as the reader gets it.
struct Document {
    std::string name;
    QString text;
};

std::vector<Document> documents(const TForm1& form) {
    const QString source = QStringLiteral(KVAROS_SOURCE_DIR);
    const QString desktop =
        readSource(source + QStringLiteral("/desktop/io.github.kvaros.Kvaros.desktop"));
    const QString metainfo =
        readSource(source + QStringLiteral("/desktop/io.github.kvaros.Kvaros.metainfo.xml"));
    // The manual page as it reads: roff writes a hyphen as "\-".
    QString manual = readSource(source + QStringLiteral("/docs/kvaros.1.in"));
    manual.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // The package's description as CPack has it from the build.
    const QString cpack = readSource(QStringLiteral(KVAROS_BINARY_DIR "/CPackConfig.cmake"));
    const QString package =
        between(cpack, QStringLiteral("set(CPACK_DEBIAN_PACKAGE_DESCRIPTION"), QStringLiteral(")"));
    // The help text's closing lines, after the eleven it always had.
    const QString help =
        form.Memo1->toPlainText().split(QLatin1Char('\n')).mid(11).join(QLatin1Char('\n'));
    std::vector<Document> all = {
        {"desktop Comment", desktopValue(desktop, QStringLiteral("Comment"))},
        {"desktop Comment[ru]", desktopValue(desktop, QStringLiteral("Comment[ru]"))},
        {"desktop Keywords", desktopValue(desktop, QStringLiteral("Keywords"))},
        {"desktop Keywords[ru]", desktopValue(desktop, QStringLiteral("Keywords[ru]"))},
        {"metainfo description",
         between(metainfo, QStringLiteral("<description>"), QStringLiteral("</description>"))},
        {"package description", package},
        {"manual page", manual},
        {"README", readSource(source + QStringLiteral("/README.md"))},
        {"help text", help},
    };
    return all;
}

using DocumentsTest = WindowTest;

// The encodings come from the program's own "Кодировка" menu, so that a new one there fails
// here until every document names it.
TEST_F(DocumentsTest, EveryDocumentNamesEveryEncodingOfTheMenu) {
    QStringList encodings;
    for (const QAction* item : form->N14->actions()) {
        if (item != form->N15 && !item->isSeparator()) {
            encodings.append(item->text());
        }
    }
    ASSERT_GE(encodings.size(), 5) << encodings.join(QLatin1Char(' ')).toStdString();
    for (const Document& document : documents(*form)) {
        ASSERT_FALSE(document.text.isEmpty()) << document.name;
        for (const QString& encoding : encodings) {
            EXPECT_TRUE(document.text.contains(encoding))
                << document.name << " does not name " << encoding.toStdString();
        }
    }
}

// The longer documents say how the encoding is found, name the menu that chooses it, F11 and
// the drop; the manual page also the keys, the exit status and the files.
TEST_F(DocumentsTest, LongerDocumentsDescribeWhatTheProgramDoesNow) {
    struct Wanted {
        std::string document;
        std::vector<const char*> words; // UTF-8
    };
    const Wanted wanted[] = {
        {"metainfo description", {"F11", "Кодировка", "drop", "byte order mark"}},
        {"package description", {"F11", "Кодировка", "drop", "byte order mark"}},
        {"manual page",
         {"Кодировка", "F11", "drop", "byte order mark", "uchardet", ".SH KEYS", "Page Down",
          "Влево", "Вправо", "Вверх ногами", ".SH EXIT STATUS", ".SH FILES", "SIGTERM"}},
        {"README", {"Кодировка", "F11", "drop", "byte order mark", "qt6-wayland"}},
        {"help text", {"Кодировка", "F11", "перетащив"}},
    };
    const std::vector<Document> all = documents(*form);
    for (const Wanted& w : wanted) {
        const auto document = std::find_if(all.begin(), all.end(),
                                           [&](const Document& d) { return d.name == w.document; });
        ASSERT_NE(document, all.end()) << w.document;
        for (const char* word : w.words) {
            EXPECT_TRUE(document->text.contains(QString::fromUtf8(word)))
                << w.document << " does not name " << word;
        }
    }
}

// The manual page points only to what the package installs: no project file such as the
// README, which stays in the sources.
TEST_F(DocumentsTest, ManualPointsToNothingThePackageLacks) {
    const QString manual =
        readSource(QStringLiteral(KVAROS_SOURCE_DIR) + QStringLiteral("/docs/kvaros.1.in"));
    const QString seeAlso = between(manual, QStringLiteral(".SH SEE ALSO"), QStringLiteral(".SH"));
    ASSERT_FALSE(seeAlso.isEmpty());
    EXPECT_FALSE(seeAlso.contains(QStringLiteral("README"))) << seeAlso.toStdString();
    EXPECT_FALSE(seeAlso.contains(QStringLiteral(".md"))) << seeAlso.toStdString();
}

} // namespace
} // namespace kvaros::test
