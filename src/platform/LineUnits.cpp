/*
 * Turns a line's bytes into UTF-16 text with an advance beside each unit. One lambda grows both
 * outputs together, so an index means the same unit in both if they were equally long on entry.
 * Nothing is cleared first: what the caller already holds stays in front.
 */
#include "LineUnits.h"

#include "CodePage.h"

#include <Utf8.h>

namespace kvaros::platform {

void appendLineUnits(std::string_view bytes, const document::Alphabet* alphabet,
                     const document::AdvanceTable& advances, QString& text,
                     std::vector<std::uint32_t>& unitAdvances) {
    const auto add = [&text, &unitAdvances](QChar unit, std::uint32_t advance) {
        text.append(unit);
        unitAdvances.push_back(advance);
    };
    if (alphabet == nullptr) {
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t i = 0;
        while (i < bytes.size()) {
            const char32_t c = document::decodeUtf8(s, i, bytes.size());
            // Without wide advances the text is still appended, each unit with advance 0.
            const std::uint32_t advance = advances.wide ? advances.wide->units[c & 0xFFFF] : 0;
            if (!QChar::isSurrogate(c)) {
                add(QChar(c), advance);
                continue;
            }
            // Not a character: the toolkit's own conversion says what stands for it.
            const QString unit = QString::fromUcs4(&c, 1);
            // Only the first unit carries the advance, so the units' sum stays the character's
            // width.
            for (qsizetype u = 0; u < unit.size(); ++u) {
                add(unit[u], u == 0 ? advance : 0);
            }
        }
        return;
    }
    const document::Alphabet& unicode = *alphabet;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        add(QChar(unicode[byte]), advances.units[byte]);
    }
}

} // namespace kvaros::platform
