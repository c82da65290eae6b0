#pragma once

#include <CodePage.h>

#include <QString>

#include <string>
#include <vector>

// Texts of few different characters that Windows-1251 lacks some of, and one of too many, as
// UTF-8: each is held a byte a character in an alphabet of its own but the last.
namespace kvaros::render {

inline std::string utf8Of(char32_t c) {
    return QString::fromUcs4(&c, 1).toUtf8().toStdString();
}

// Letters of the plane from `from` on that Windows-1251 lacks, `count` of them.
inline std::string lettersBeyondThePage(char32_t from, std::size_t count) {
    std::string out;
    for (char32_t c = from; c < 0x10000 && count > 0; ++c) {
        if (QChar::isLetter(c) &&
            !platform::encodeText(QString::fromUcs4(&c, 1), document::Encoding::Windows1251)) {
            out += utf8Of(c);
            --count;
        }
    }
    return out;
}

// Every ASCII character, the controls and line ends among them.
inline std::string allOfAscii() {
    std::string out;
    for (char c = 0; c >= 0; ++c) {
        out += c;
    }
    return out + "\n";
}

// Lines of words made of the text's characters, so that the wrap breaks them.
inline std::string prose(const std::string& text, int lines) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        out += std::to_string(i) + " " + text + (i % 3 == 0 ? " " + text : "") + "\n";
    }
    return out;
}

struct AlphabetText {
    const char* name;
    std::string text;
    bool held; // at most 256 different characters
    std::vector<QString> terms;
    // Held as the file is read: what the table lacks fits the bytes above ASCII.
    bool heldAsRead = held;
};

inline std::vector<AlphabetText> alphabetTexts() {
    const std::string lacking128 = lettersBeyondThePage(0x370, 128);
    const std::string russian =
        "Вечером Серёжа принёс ёлку — «Поставим её у окна», сказала мама. Он писал из Парижа: "
        "café, élève, œuvre, cœur; по-немецки Müller, Übung, schön, Straße.";
    return {
        {"Russian with é ü œ", prose(russian, 60), true, {"ŒUVRE", "мÜller", "ёлКУ", "нет"}},
        {"Kazakh",
         prose("Қазақстан — әлем, өнер, ұлт, үй, ғылым, Һ һ, аң, ақын қыз, Ұлы дала, Өскемен.", 60),
         true,
         {"ҚАЗАҚСТАН", "ұлы", "ӨНЕР", "ғЫлым", "жоқ"}},
        {"Serbian Cyrillic with Latin",
         prose("Ђорђе Јовановић пише ћирилицом, а Đorđe Jovanović latinicom: čaša, šuma, žaba, "
               "ćup, Џеп, Љубав, Њива.",
               60),
         true,
         {"ĐORĐE", "ЉУБАВ", "ČAŠA", "нема"}},
        {"Greek with Russian",
         prose("Ἐν ἀρχῇ ἦν ὁ λόγος — в начале было слово; Σοφία и σοφός, τέλος, ψυχή, ΑΘΗΝΑ.", 60),
         true,
         {"ΛΌΓΟΣ", "σοφία", "СЛОВО", "αθηνα", "οὐδέν"}},
        {"Exactly 256 different characters",
         prose(allOfAscii() + lacking128, 40),
         true,
         {QString::fromUtf8(lacking128.substr(10, 6)).toUpper()}},
        {"257 different characters",
         prose(allOfAscii() + lacking128 + lettersBeyondThePage(0x1E00, 1), 40),
         false,
         {QString::fromUtf8(lacking128.substr(10, 6)).toUpper()}},
        {"More letters beyond ASCII than bytes above it",
         prose(lettersBeyondThePage(0x370, 170) + " abc", 40),
         true,
         {QString::fromUtf8(lettersBeyondThePage(0x370, 170).substr(40, 8)).toUpper()},
         false},
    };
}

} // namespace kvaros::render
