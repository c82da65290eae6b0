// Load + wrap + count + line text of the text store on random bytes, widths and advance
// tables. Every display line must fit (or be one wide character with its hanging spaces),
// breaks must be greedy, the lines must cover the text in order with exactly the line ends
// between them, and the count, the line texts and the offset map must agree with them.
#include "FuzzInput.h"

#include <TextStore.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using kvaros::document::AdvanceTable;
using kvaros::document::TextBuffer;
using kvaros::document::TextStore;

namespace {

[[noreturn]] void fail(const char* what, std::int64_t line) {
    std::fprintf(stderr, "store invariant broken: %s (display line %lld)\n", what,
                 static_cast<long long>(line));
    std::abort();
}

void check(bool ok, const char* what, std::int64_t line = -1) {
    if (!ok)
        fail(what, line);
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::uint64_t widthOf(std::string_view s, const AdvanceTable& adv) {
    std::uint64_t w = 0;
    for (const char c : s)
        w += adv.units[static_cast<unsigned char>(c)];
    return w;
}

std::string_view withoutTrailingSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

void checkStore(const TextStore& store, std::string_view text, const AdvanceTable& adv,
                std::uint64_t width) {
    const std::int64_t n = store.displayLineCount();
    check(n >= 1, "no display line");
    check(store.lineStart(0) == 0, "first line does not start the text", 0);
    const bool endsWithLineEnd = text.empty() || isLineEnd(text.back());
    check(store.lineCount() == n - (endsWithLineEnd ? 1 : 0), "count rule");

    for (std::int64_t i = 0; i < n; ++i) {
        const std::uint64_t start = store.lineStart(i);
        const std::uint64_t end = store.lineContentEnd(i);
        const std::uint64_t next = i + 1 < n ? store.lineStart(i + 1) : text.size();
        check(start <= end && end <= next && next <= text.size(), "offsets out of order", i);
        check(i + 1 == n || start < next, "display lines not strictly increasing", i);
        const std::string_view content = text.substr(start, end - start);
        check(std::none_of(content.begin(), content.end(), isLineEnd), "line end inside a line", i);
        // Between two display lines: nothing (a soft break) or exactly one line end.
        const std::string_view gap = text.substr(end, next - end);
        const bool lastLine = i + 1 == n;
        if (lastLine)
            check(gap.empty(), "bytes after the last display line", i);
        else
            check(gap.empty() || gap == "\r\n" || gap == "\n" || gap == "\r", "bad gap", i);
        check(!(gap.empty() && !lastLine && content.empty()), "empty soft-broken line", i);
        // A line end directly after a line's content is always taken as its end.
        check(!(gap.empty() && end < text.size() && isLineEnd(text[end])), "missed line end", i);

        const std::string_view ink = withoutTrailingSpaces(content);
        check(widthOf(ink, adv) <= width || ink.size() == 1, "display line wider than the width",
              i);
        if (gap.empty() && !lastLine) {
            // A soft break: greedy, so the next word (or character inside a long word) would
            // not have fitted on this line.
            const std::string_view rest = text.substr(next);
            if (content.back() == ' ') {
                std::size_t word = 0;
                while (word < rest.size() && rest[word] != ' ' && !isLineEnd(rest[word]))
                    ++word;
                check(widthOf(content, adv) + widthOf(rest.substr(0, word), adv) > width,
                      "break before a word that fits", i);
            } else {
                check(content.find(' ') == std::string_view::npos,
                      "word broken though the line has a space", i);
                check(content.size() == 1 ||
                          widthOf(content, adv) + adv.units[static_cast<unsigned char>(rest[0])] >
                              width,
                      "word broken before the edge", i);
            }
        }

        check(store.lineOfOffset(start) == i, "lineOfOffset(lineStart(i)) != i", i);
        if (next > start + 1 && !lastLine)
            check(store.lineOfOffset(next - 1) == i, "lineOfOffset inside the line", i);
        if (i < store.lineCount()) {
            const std::string_view shown = store.lineText(i);
            check(shown == content.substr(0, TextStore::kMaxLineText), "lineText", i);
        }
    }
    check(store.lineText(store.lineCount()).empty(), "text past the count");
    check(store.lineText(-1).empty(), "text before the first line");
    check(store.lineOfOffset(text.size() + 5) == n - 1, "offset past the end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const AdvanceTable adv = kvaros::fuzz::advancesFrom(in);
    const std::uint64_t width = kvaros::fuzz::widthFrom(in);
    const std::uint64_t otherWidth = kvaros::fuzz::widthFrom(in);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    TextStore store;
    store.setThreadCount(1);
    store.setText(TextBuffer::fromBytes(bytes.data(), bytes.size()));
    store.setLayout(adv, width);
    store.wrap();
    checkStore(store, bytes, adv, width);
    // A re-wrap works from the bytes in memory and must give what a fresh wrap gives.
    const std::int64_t before = store.displayLineCount();
    store.setLayout(adv, otherWidth);
    store.wrap();
    checkStore(store, bytes, adv, otherWidth);
    store.setLayout(adv, width);
    store.wrap();
    check(store.displayLineCount() == before, "re-wrap at the first width differs");
    return 0;
}
