/*
 * Builds text for the benchmarks from fixed word lists. The constructor converts the words,
 * endings and quote marks to the target encoding once, so that making text is mostly copying
 * bytes. append() adds one piece in the shape its kind calls for, and make() repeats it until the
 * size is reached, then trims. The random choices made while writing come from the one random_, so
 * adding, removing or reordering a draw changes the text that follows it for a given seed.
 */
#include "TextGenerator.h"

#include <CodePage.h>

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kvaros::bench {
namespace {

// Our own word lists; the most common words come first.
const char* const kRussian =
    "и в не на он что я с она как а то это но по его к все так мы из за ее у же был "
    "было она сказал только еще когда уже от вот бы ты о да нет был для очень себя "
    "дом день дорога река город время рука глаза лицо голова окно дверь стол книга "
    "письмо утро вечер ночь зима весна лето осень небо солнце ветер снег дождь поле "
    "лес берег море остров корабль парус мост площадь улица сад дерево трава камень "
    "огонь свеча лампа часы минута неделя месяц год история память голос слово мысль "
    "друг брат сестра отец мать сын дочь старик мальчик девушка учитель доктор купец "
    "путник сосед гость хозяин работа дело вопрос ответ правда причина надежда радость "
    "тишина шум свет тень край начало конец середина сторона место дорогой медленно "
    "быстро тихо громко далеко близко вдруг снова потом теперь сегодня вчера завтра "
    "всегда никогда иногда думал смотрел говорил слушал ждал шел стоял сидел знал видел "
    "хотел мог помнил читал писал молчал улыбнулся вернулся остановился поднялся "
    "большой маленький новый старый белый черный красный синий зеленый тёплый холодный "
    "светлый темный долгий короткий высокий низкий широкий узкий пустой полный "
    "ёлка съезд объявление подъезд щука чаща шёпот жёлтый эхо юность яблоко фонарь";

// Adjacent literals are joined as they stand, so a piece needs the space at its end, or two words
// would fuse into one. Order matters too: pickWord favours the front of the list.
const char* const kLatin =
    "the of and to in a is that it was for on as with his at by from this had not "
    "but which be or have one all were there when an their if would who will more "
    "river house window letter morning evening garden station harbour journey "
    "silence question answer reason number picture market village mountain winter "
    "Moscow Volga Petersburg London Paris Berlin Vienna Prague Kazan Tver Novgorod";

// Words of French and German as a Russian book quotes them: letters Windows-1251 lacks.
const char* const kForeign =
    "café élève œuvre cœur déjà façade garçon leçon naïve Noël fête être très où "
    "château après première Müller Übung schön Straße Mädchen Größe über für Bär Käse "
    "Frühling Brücke Goethe Schiller Liebe Sehnsucht ça va voilà";
// Kazakh words: Cyrillic with letters of its own, most of which Windows-1251 lacks.
const char* const kKazakh =
    "және бұл мен ол сен біз сіз олар бар жоқ үшін деп екен еді қала дала өзен тау көл "
    "үй есік терезе кітап хат таң кеш түн қыс көктем жаз күз аспан күн жел қар жаңбыр "
    "орман жағалау теңіз арал кеме көпір алаң көше бақ ағаш шөп тас от шам сағат апта "
    "ай жыл тарих ес дауыс сөз ой дос аға әпке әке ана ұл қыз қарт бала мұғалім дәрігер "
    "саудагер жолаушы көрші қонақ жұмыс іс сұрақ жауап шындық себеп үміт қуаныш "
    "тыныштық жарық көлеңке басы соңы жағы орын баяу жылдам ақырын қатты алыс жақын "
    "кенет қайта енді бүгін кеше ертең әрқашан ешқашан кейде ойлады қарады айтты тыңдады "
    "күтті жүрді тұрды отырды білді көрді үлкен кішкентай жаңа ескі ақ қара қызыл көк "
    "жасыл жылы суық ұзын қысқа биік аласа кең тар бос толы Қазақстан Алматы Астана "
    "Ертіс Арқа Абай Әуезов һәм ғылым ғасыр өнер өмір ұлт ұлы Өскемен";
// Words of many scripts, and ideographs by the hundred: more characters than a byte holds.
const char* const kGreek =
    "λόγος ἀρχή σοφία ψυχή τέλος ἀλήθεια κόσμος ἄνθρωπος θάλασσα ἥλιος νύξ ἡμέρα πόλις "
    "ὁδός φίλος ποταμός δένδρον ὕδωρ πῦρ γῆ οὐρανός";
// Words the shaper lays out: joined, right to left, Indic clusters, beyond the plane, marks.
const char* const kShaped =
    "مرحبا بالعالم كتاب مدينة السلام عليكم شكرا שלום עולם ספר טוב תודה ירושלים नमस्ते "
    "दुनिया क्षत्रिय हिन्दी भारत पुस्तक 😀 👍 🎉 📚 🌍 и\u0306огурт е\u0308лка му\u0301ка "
    "за\u0301мок";
// Drawn evenly by appendWord, so order has no weight here, unlike in the word lists.
const char* const kEndings =
    "а ы у ом ами ах ой ого ому ими ее ие ая ую ость ение ал ала или ет ут";

// Sentence ends and inner marks, as written in the code page.
const char* const kSentenceEnds[] = {".", ".", ".", ".", "!", "?", "\xE2\x80\xA6"};
// Repeats are weights: three of the six entries are commas, so half the draws give one. The dash
// brings its own space because a mark is put straight after a word. The bytes are UTF-8 and must
// pass through encode() before they join the text.
const char* const kInnerMarks[] = {",", ",", ",", ";", ":", " \xE2\x80\x94"};

// Throws instead of replacing a letter, so a list word that does not fit stops the constructor
// rather than altering the text. The kinds with utf8_ set do not come here.
std::string cp1251(const QString& text) {
    std::optional<std::string> bytes = platform::encodeCp1251(text);
    if (!bytes) {
        throw std::logic_error("a generator word has no Windows-1251 form");
    }
    return *bytes;
}

// Ideographs in words of two to four, from a thousand of them.
QString ideographWords(std::size_t words) {
    QString out;
    // A generator of its own with a fixed seed: the ideographs are the same whatever seed the text
    // has, and making them takes no draws from random_.
    Random random(256);
    for (std::size_t w = 0; w < words; ++w) {
        const std::size_t n = random.between(2, 4);
        for (std::size_t i = 0; i < n; ++i) {
            // The range is U+4E00 to U+51E7, inside the basic plane, so one QChar holds each
            // character.
            out += QChar(static_cast<char16_t>(0x4E00 + random.below(1000)));
        }
        // The space after the last word is needed as well: the constructor joins the next list on
        // without a separator.
        out += QLatin1Char(' ');
    }
    return out;
}

} // namespace

std::string TextGenerator::encode(const QString& text) const {
    return utf8_ ? text.toUtf8().toStdString() : cp1251(text);
}

std::string TextGenerator::encode(const char* utf8) const {
    return encode(QString::fromUtf8(utf8));
}

// encode() reads utf8_, so it has to be set before the body converts anything.
TextGenerator::TextGenerator(TextKind kind, std::uint64_t seed)
    : kind_(kind), random_(seed),
      utf8_(kind == TextKind::ForeignProse || kind == TextKind::Kazakh ||
            kind == TextKind::ManyScripts || kind == TextKind::MixedScripts) {
    auto load = [this](const QString& list, std::vector<Word>& into) {
        const QStringList words = list.split(u' ', Qt::SkipEmptyParts);
        for (const QString& w : words) {
            // Only the first UTF-16 unit is raised. A decomposed letter keeps its mark, which
            // follows in the remainder. In scripts without case both forms are equal.
            const QString capital = w.left(1).toUpper() + w.mid(1);
            into.push_back({encode(w), encode(capital)});
        }
    };
    // For Kazakh text russian_ holds the Kazakh words: the member means the main language, not
    // always Russian.
    QString main = QString::fromUtf8(kind == TextKind::Kazakh ? kKazakh : kRussian);
    QString other = QString::fromUtf8(kLatin);
    if (kind == TextKind::ForeignProse) {
        // Added at the end, where pickWord seldom reaches, so the foreign words stay rare.
        other += QLatin1Char(' ') + QString::fromUtf8(kForeign);
    } else if (kind == TextKind::ManyScripts) {
        // Put in front, where pickWord looks most often, so the other scripts turn up throughout
        // the text.
        other = QString::fromUtf8(kGreek) + QLatin1Char(' ') + ideographWords(600) + other;
    } else if (kind == TextKind::MixedScripts) {
        other = QString::fromUtf8(kShaped) + QLatin1Char(' ') + other;
    }
    load(main, russian_);
    load(other, latin_);
    for (const QString& e : QString::fromUtf8(kEndings).split(u' ', Qt::SkipEmptyParts)) {
        endings_.push_back(encode(e));
    }
    openQuote_ = encode("«");
    closeQuote_ = encode("»");
}

// Squaring a uniform number favours the front of a list: a long tail of rare words.
const TextGenerator::Word& TextGenerator::pickWord(bool& russian) {
    // About 88 words in 100 come from the main list. The flag tells appendWord whether an ending
    // may follow.
    russian = !random_.percent(12);
    const std::vector<Word>& list = russian ? russian_ : latin_;
    // The top 53 bits, as many as a double holds exactly, scaled to [0, 1). With 200 words, u =
    // 0.5 gives index 50, so half the picks fall in the first quarter of the list. The lists must
    // not be empty, since size() - 1 would wrap.
    const double u = static_cast<double>(random_.next() >> 11) * 0x1.0p-53;
    const auto i = static_cast<std::size_t>(u * u * static_cast<double>(list.size()));
    return list[std::min(i, list.size() - 1)];
}

void TextGenerator::appendWord(std::string& out, bool capital) {
    bool russian = false;
    const Word& w = pickWord(russian);
    out += capital ? w.capital : w.lower;
    // Inflected forms widen the vocabulary beyond the list.
    if (russian && w.lower.size() > 3 && random_.percent(30)) {
        out += endings_[random_.below(endings_.size())];
    }
}

void TextGenerator::appendLineEnd(std::string& out) {
    // 85 in 100 are CR LF, 10 LF and 5 a lone CR. A lone CR followed by a blank paragraph's LF
    // reads as one line end, so calls do not count lines.
    const std::size_t r = random_.below(100);
    if (r < 85) {
        out += "\r\n";
    } else if (r < 95) {
        out += '\n';
    } else {
        out += '\r';
    }
}

// One paragraph: a heading word, a blank line, or sentences up to a few thousand characters.
void TextGenerator::appendProse(std::string& out) {
    // One draw picks the shape: 8% blank, 8% heading, then 30% short, 42% medium and 12% long
    // paragraphs.
    const std::size_t kind = random_.below(100);
    if (kind < 8) {
        appendLineEnd(out);
        return;
    }
    if (kind < 16) {
        appendWord(out, true);
        appendLineEnd(out);
        return;
    }
    std::size_t target = 0;
    if (kind < 46) {
        target = random_.between(20, 300);
    } else if (kind < 88) {
        target = random_.between(300, 1500);
    } else {
        target = random_.between(1500, 4000);
    }
    // Lengths are in bytes and include the tab and the dialogue dash.
    const std::size_t start = out.size();
    if (random_.percent(10)) {
        out += '\t';
    }
    bool dialogue = random_.percent(15);
    if (dialogue) {
        out += encode("\xE2\x80\x94 ");
    }
    // The target is checked between sentences only, so a paragraph ends with a whole sentence and
    // may run past it.
    while (out.size() - start < target) {
        const std::size_t words = random_.between(4, 22);
        for (std::size_t i = 0; i < words; ++i) {
            if (i > 0) {
                out += random_.percent(1) ? '\t' : ' ';
            }
            if (random_.percent(2)) {
                out += std::to_string(random_.between(1, 2000));
                // A number stands in for the word and skips quotes, capital and inner mark.
                continue;
            }
            const bool quoted = random_.percent(2);
            if (quoted) {
                out += openQuote_;
            }
            appendWord(out, i == 0);
            if (quoted) {
                out += closeQuote_;
            }
            // No mark after the last word, where the sentence end follows directly.
            if (i + 1 < words && random_.percent(8)) {
                out += encode(kInnerMarks[random_.below(std::size(kInnerMarks))]);
            }
        }
        out += encode(kSentenceEnds[random_.below(std::size(kSentenceEnds))]);
        // A space only if another sentence follows, so no paragraph ends in one.
        if (out.size() - start < target) {
            out += ' ';
        }
    }
    appendLineEnd(out);
}

// Words, digits and marks run together: nowhere to break but inside a word.
void TextGenerator::appendNoSpace(std::string& out) {
    // No line end is written, so the next call carries on the same line.
    for (int i = 0; i < 64; ++i) {
        appendWord(out, random_.percent(10));
        if (random_.percent(10)) {
            out += encode(kSentenceEnds[random_.below(std::size(kSentenceEnds))]);
        }
    }
}

// A row of a table, fields apart by one or more tabs, sometimes indented by tabs.
void TextGenerator::appendTableRow(std::string& out) {
    if (random_.percent(20)) {
        out.append(random_.between(1, 6), '\t');
    }
    const std::size_t fields = random_.between(3, 14);
    for (std::size_t f = 0; f < fields; ++f) {
        if (f > 0) {
            // Two tabs in a row leave an empty field between them.
            out.append(random_.percent(25) ? 2 : 1, '\t');
        }
        if (random_.percent(35)) {
            out += std::to_string(random_.below(1000000));
        } else {
            const std::size_t words = random_.between(1, 3);
            for (std::size_t i = 0; i < words; ++i) {
                if (i > 0) {
                    out += ' ';
                }
                appendWord(out, i == 0);
            }
        }
    }
    appendLineEnd(out);
}

void TextGenerator::append(std::string& out) {
    switch (kind_) {
    case TextKind::Prose:
    case TextKind::ForeignProse:
    case TextKind::Kazakh:
    case TextKind::ManyScripts:
    case TextKind::MixedScripts:
        // These kinds differ only in the lists and encoding the constructor chose.
        appendProse(out);
        break;
    case TextKind::NoSpace:
        appendNoSpace(out);
        break;
    case TextKind::Tabs:
        appendTableRow(out);
        break;
    case TextKind::LineEnds:
        // Takes no random draws, so the seed has no effect on this kind.
        out.append(4096, '\n');
        break;
    }
}

std::string TextGenerator::make(std::size_t bytes) {
    std::string out;
    // Spare room for the last piece, which may run past the size, for LineEnds by up to 4095
    // bytes.
    out.reserve(bytes + 8192);
    while (out.size() < bytes) {
        append(out);
    }
    // A character cut at the end would make the UTF-8 malformed: line ends take its place.
    std::size_t keep = bytes;
    // Steps back while the first byte dropped is a continuation byte. If the size splits a
    // two-byte é, its lead byte goes too and one LF fills the gap. When out is exactly `bytes`
    // long, out[keep] is the string's terminating null, which ends the loop.
    while (utf8_ && keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    out.resize(keep);
    out.append(bytes - keep, '\n');
    return out;
}

} // namespace kvaros::bench
