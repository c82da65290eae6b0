#pragma once

#include "TextStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvaros::document::test {

// Every byte one unit wide: widths in the tests are counts of characters.
inline AdvanceTable unitAdvances() {
    AdvanceTable table;
    table.units.fill(1);
    return table;
}

inline TextStore makeStore(std::string_view text, std::uint64_t width = 1u << 30,
                           const AdvanceTable& advances = unitAdvances(), unsigned threads = 1) {
    TextStore store;
    store.setThreadCount(threads);
    store.setText(TextBuffer::fromBytes(text.data(), text.size()));
    store.setLayout(advances, width);
    store.wrap();
    return store;
}

// Every display line's bytes without its line end, the empty last one included.
inline std::vector<std::string> displayLines(const TextStore& store) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(store.displayLineCount()));
    for (std::int64_t i = 0; i < store.displayLineCount(); ++i) {
        lines.emplace_back(store.text().data() + store.lineStart(i),
                           store.lineContentEnd(i) - store.lineStart(i));
    }
    return lines;
}

} // namespace kvaros::document::test
