// Long use: a seeded sequence of thousands of commands on the window, the view state checked
// after every one. KVAROS_RANDOM_SEED and KVAROS_RANDOM_STEPS replay or lengthen a run; a
// failure names the seed and the step.
#include "WindowFixture.h"

#include <ScrollBar.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

namespace kvaros::test {
namespace {

// An unset or empty variable gives the fallback. Anything else goes through strtoul in base 10, so
// an explicit 0 is taken as 0 and not replaced.
std::uint32_t fromEnvironment(const char* name, std::uint32_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0'
               ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10))
               : fallback;
}

// The fixture owns the generator, the input files and the text of the failure report. The commands
// are lambdas over this object and draw their arguments from the generator that also picks the
// next command, so one extra draw anywhere changes what follows for the same seed.
class RandomUseTest : public WindowTest {
protected:
    struct Command {
        const char* name;
        // A share of the sum, not a percentage: the weights in commands() add up to 65, so "key"
        // with 12 runs in about 12 of 65 steps.
        int weight;
        bool counts; // the command counts the lines again
        std::function<void()> run;
    };

    // Gives 0 to n - 1; n must be above zero. The standard fixes the numbers mt19937 yields for a
    // seed but leaves the algorithm of uniform_int_distribution to the library, so a plain
    // remainder keeps a seed's draws independent of the library.
    int pick(int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); }
    // Both ends are included, and hi must not be below lo. between(0, 0) is pick(1), which gives
    // 0, so a bar whose maximum is 0 still works.
    int between(int lo, int hi) { return lo + pick(hi - lo + 1); }

    // Draws from the generator, so it has to run after seeding, and a change to the draws here
    // shifts the commands that a known seed replays.
    void makeFixtures() {
        const QString words[] = {QStringLiteral("книга"), QStringLiteral("Слово"),
                                 QStringLiteral("ёлка"),  QStringLiteral("ДОМ"),
                                 QStringLiteral("текст"), QStringLiteral("word")};
        std::string paragraphs;
        for (int p = 0; p < 80; ++p) {
            // Paragraphs grow from 40 words to 277, so the wrapped line count depends strongly on
            // width and font. About one gap in nine is a double space.
            for (int w = 0; w < 40 + p * 3; ++w) {
                paragraphs += cp1251(words[pick(6)]) + (pick(9) == 0 ? "  " : " ");
            }
            paragraphs += "\r\n";
        }
        std::string shortLines;
        for (int i = 0; i < 3000; ++i) {
            // These lines end in a bare line feed, unlike the paragraphs above, so both kinds of
            // line end are opened.
            shortLines += cp1251(words[i % 6]) + std::to_string(i) + "\n";
        }
        std::string bytes;
        for (int r = 0; r < 8; ++r) {
            for (int b = 0; b < 256; ++b) {
                // 7 is odd, so b * 7 runs through all 256 byte values once in each round, and r
                // shifts the order: round 0 starts 0, 7, 14 and round 1 starts 1, 8, 15. The file
                // therefore holds zero bytes and control characters too.
                bytes.push_back(static_cast<char>((b * 7 + r) % 256));
            }
        }
        // Besides ordinary text these cover no text at all, a text without a final line end, 30000
        // letters with no space to break at, and nothing but line ends.
        fixtures = {writeFile("paragraphs.txt", paragraphs),
                    writeFile("short.txt", shortLines),
                    writeFile("empty.txt", ""),
                    writeFile("one.txt", cp1251(QStringLiteral("Одна строка без конца"))),
                    writeFile("word.txt", std::string(30000, 'W')),
                    writeFile("blank.txt", std::string(100, '\n')),
                    writeFile("bytes.bin", bytes)};
    }

    // Sends a vertical turn at the centre of the target. sendEvent delivers before it returns and
    // does not take ownership, so the event can live on the stack and its effect is there when the
    // state is checked.
    void sendWheel(QWidget* target, int delta) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // Building the list draws nothing; the lambdas draw when they run. The order and weights of
    // the entries decide which command a roll selects, so editing them gives old seeds a different
    // run.
    std::vector<Command> commands() {
        std::vector<Command> list = {
            {"open", 3, true,
             [this] {
                 const std::string& path =
                     fixtures[static_cast<std::size_t>(pick(static_cast<int>(fixtures.size())))];
                 note(path.substr(path.rfind('/') + 1));
                 openThroughDialog(path);
             }},
            {"turn", 6, true,
             [this] {
                 QAction* turns[] = {form->N11, form->N4, form->N5, form->N6};
                 const int t = pick(4);
                 note(std::to_string(t));
                 turns[t]->trigger();
             }},
            {"resize", 4, true,
             [this] {
                 const int w = between(560, 1500);
                 const int h = between(220, 1000);
                 note(std::to_string(w) + "x" + std::to_string(h));
                 setOuterSize(w, h);
             }},
            {"scroll", 10, false,
             [this] {
                 // A bar only ever proposes positions in its range.
                 std::int32_t pos = between(0, form->ActiveBar()->Max());
                 const int code = pick(10);
                 note("code " + std::to_string(code) + " pos " + std::to_string(pos));
                 form->ScrollBar2Scroll(form->ActiveBar(), code, pos);
             }},
            {"bar event", 8, false,
             [this] {
                 // Either bar may be picked, so the one hidden at the current angle raises events
                 // as well.
                 platform::ScrollBar* bar = pick(2) == 0 ? form->ScrollBar1 : form->ScrollBar2;
                 const int code = pick(9);
                 // Reaches five beyond both ends on purpose, unlike "scroll": with a maximum of
                 // 200 the positions run from -5 to 205.
                 const int pos = between(-5, bar->Max() + 5);
                 note(std::string(bar == form->ScrollBar1 ? "ScrollBar1" : "ScrollBar2") +
                      " code " + std::to_string(code) + " pos " + std::to_string(pos));
                 bar->raiseScroll(code, pos);
             }},
            {"key", 12, false,
             [this] {
                 const Qt::Key keys[] = {Qt::Key_Up,       Qt::Key_Down,  Qt::Key_PageUp,
                                         Qt::Key_PageDown, Qt::Key_Home,  Qt::Key_End,
                                         Qt::Key_Left,     Qt::Key_Right, Qt::Key_A};
                 const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier,
                                                       Qt::ControlModifier};
                 QTest::keyClick(form->RichEdit1, keys[pick(9)], mods[pick(3)]);
             }},
            {"wheel", 6, false,
             [this] {
                 QWidget* targets[] = {form->PaintBox1, form->ScrollBar2, form->ScrollBar1,
                                       form->Edit1};
                 // 120 is one notch of a common wheel, so these are single notches, half notches,
                 // two at once and three at once.
                 const int deltas[] = {120, -120, 60, -60, 240, -360};
                 sendWheel(targets[pick(4)], deltas[pick(6)]);
             }},
            {"font step", 4, true, [this] { (pick(2) == 0 ? form->N9 : form->N10)->trigger(); }},
            {"font dialog", 2, true,
             [this] {
                 // One time in four the dialog is cancelled. The answer must be queued before N8
                 // is triggered, because chooseFont takes the front of the queue while the command
                 // runs.
                 if (pick(4) == 0) {
                     dialogs.fontAnswers.emplace_back(std::nullopt);
                 } else {
                     const QString names[] = {QStringLiteral("DejaVu Sans"),
                                              QStringLiteral("Liberation Sans"),
                                              QStringLiteral("Liberation Serif")};
                     const QString name = names[pick(3)];
                     const int size = between(5, 72);
                     const bool bold = pick(2) == 0;
                     // Captured by copy: name, size and bold are out of scope by the time the
                     // dialog applies this function.
                     dialogs.fontAnswers.emplace_back([name, size, bold](platform::Font& font) {
                         font.Name = name;
                         font.setSize(size);
                         font.Style.bold = bold;
                     });
                 }
                 form->N8->trigger();
             }},
            {"search", 6, false,
             [this] {
                 // Covers another letter case than the files have, a trailing space, an empty
                 // term, spaces only, digits found in short.txt, a character cp1251 cannot hold,
                 // and a letter that fills word.txt.
                 const QString terms[] = {QStringLiteral("КНИГА"), QStringLiteral("ёлка "),
                                          QStringLiteral("word"),  QStringLiteral(""),
                                          QStringLiteral("   "),   QStringLiteral("1234"),
                                          QStringLiteral("中"),    QStringLiteral("W")};
                 form->Edit1->setText(terms[pick(8)]);
                 (pick(2) == 0 ? form->Button2 : form->Button3)->click();
             }},
            {"panel", 4, false,
             [this] {
                 switch (pick(4)) {
                 case 0:
                     form->N12->trigger();
                     break;
                 case 1:
                     form->Button1->click();
                     break;
                 case 2:
                     form->N13->trigger();
                     break;
                 default:
                     form->Button4->click();
                     break;
                 }
             }},
        };
        return list;
    }

    // What is wrong with the view state, or nothing.
    std::string problem(bool counted) const {
        // Each check appends to the same text and none returns early, so one report shows all the
        // rules broken together. An empty result means the state is sound.
        std::ostringstream out;
        if (Angle != 0 && Angle != 90 && Angle != 180 && Angle != 270) {
            out << "Angle " << Angle << "; ";
        }
        // TopLine may equal LineCount: that is the place past the last line, and with no lines
        // both are 0.
        if (TopLine < 0 || TopLine > LineCount) {
            out << "TopLine " << TopLine << " outside 0.." << LineCount << "; ";
        }
        if (counted && LineCount != form->RichEdit1->lineCount()) {
            out << "LineCount " << LineCount << " but the store has "
                << form->RichEdit1->lineCount() << "; ";
        }
        // Both bars must carry the maximum, the hidden one too, since a turn can bring it into
        // use.
        if (form->ScrollBar1->Max() != LineCount || form->ScrollBar2->Max() != LineCount) {
            out << "bar maxima " << form->ScrollBar1->Max() << "/" << form->ScrollBar2->Max()
                << " for " << LineCount << " lines; ";
        }
        // ScrollBar2 belongs to 0 and 180 degrees and ScrollBar1 to 90 and 270; exactly one of
        // them may be visible.
        const bool upright = Angle == 0 || Angle == 180;
        if (form->ScrollBar2->isVisible() != upright || form->ScrollBar1->isVisible() == upright) {
            out << "wrong bar shown at " << Angle << "; ";
        }
        const QString expected = QStringLiteral("Кварос 8-)  [%1:%2]").arg(LineCount).arg(TopLine);
        if (title() != expected) {
            out << "title \"" << title().toStdString() << "\"; ";
        }
        return out.str();
    }

    // The arguments of the command running, for the failure report.
    void note(const std::string& what) { detail = what; }

    std::mt19937 rng;
    std::vector<std::string> fixtures;
    std::string detail;
    std::vector<std::string> recent; // the last commands with their arguments
};

TEST_F(RandomUseTest, ThousandsOfCommandsKeepTheViewStateSound) {
    const std::uint32_t seed = fromEnvironment("KVAROS_RANDOM_SEED", 20240808);
    const std::uint32_t steps = fromEnvironment("KVAROS_RANDOM_STEPS", 6000);
    // Seeding comes first because makeFixtures already draws; otherwise the files would not follow
    // from the seed.
    rng.seed(seed);
    makeFixtures();
    const std::vector<Command> list = commands();
    int total = 0;
    for (const Command& c : list) {
        total += c.weight;
    }
    std::vector<int> runs(list.size(), 0);
    for (std::uint32_t step = 0; step < steps; ++step) {
        int roll = pick(total);
        std::size_t k = 0;
        // Walks the weights until the roll falls inside one. A roll of 10 passes "open" (3,
        // leaving 7) and "turn" (6, leaving 1) and stops at "resize", as 1 is below 4. The roll is
        // below the total, so k stays inside the list.
        while (roll >= list[k].weight) {
            roll -= list[k].weight;
            ++k;
        }
        // Cleared first, so a command that calls no note() is not reported with the arguments of
        // an earlier one.
        detail.clear();
        list[k].run();
        ++runs[k];
        // Recorded after the run and before the check, so the history holds the resulting state
        // and ends with the command that failed.
        recent.push_back(std::string(list[k].name) + (detail.empty() ? "" : " " + detail) +
                         " -> Angle " + std::to_string(Angle) + " TopLine " +
                         std::to_string(TopLine) + " LineCount " + std::to_string(LineCount));
        if (recent.size() > 12) {
            recent.erase(recent.begin());
        }
        // The scripted dialogs keep what they were asked; only the last few matter.
        dialogs.messages.clear();
        dialogs.pauses.clear();
        dialogs.fontsShown.clear();
        if (const std::string wrong = problem(list[k].counts); !wrong.empty()) {
            std::string history;
            for (const std::string& r : recent) {
                history += "\n  " + r;
            }
            // FAIL leaves the test at the first bad state; later steps would only report its
            // consequences.
            FAIL() << "seed " << seed << ", step " << step << " (" << list[k].name << "): " << wrong
                   << "\nlast commands:" << history;
        }
    }
    std::ostringstream mix;
    for (std::size_t k = 0; k < list.size(); ++k) {
        mix << list[k].name << " " << runs[k] << (k + 1 < list.size() ? ", " : "");
    }
    RecordProperty("steps", static_cast<int>(steps));
    // Printed when the run completes, so a passing log also holds the seed and how often each
    // command ran.
    std::printf("random use: seed %u, %u steps (%s)\n", seed, steps, mix.str().c_str());
}

} // namespace
} // namespace kvaros::test
