// The wrap measures most of a line many bytes at a time; its lines must be those of the plain
// wrap that adds one advance after another, wherever the break falls within a block.
#include "LineEnds.h"
#include "Wrap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kvaros::document {
namespace {

bool lineEnd(unsigned char c) {
    return c == '\r' || c == '\n';
}

// The break after the last space before the first character past the edge, else at that
// character (at least one on); spaces at the break hang past the edge.
std::vector<std::uint64_t> plainWrap(const std::string& text, const AdvanceTable& table,
                                     std::uint64_t width) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::vector<std::uint64_t> starts;
    std::size_t p = 0;
    for (;;) {
        std::size_t e = p;
        while (e < size && !lineEnd(s[e])) {
            ++e;
        }
        starts.push_back(p);
        for (;;) {
            std::uint64_t w = 0;
            std::size_t i = p;
            for (; i < e; ++i) {
                w += table.units[s[i]];
                if (w > width) {
                    break;
                }
            }
            while (i < e && s[i] == ' ') {
                ++i;
            }
            if (i >= e) {
                break;
            }
            std::size_t next = i;
            while (next > p && s[next - 1] != ' ') {
                --next;
            }
            if (next == p) {
                next = std::max(i, p + 1);
                while (next < e && s[next] == ' ') {
                    ++next;
                }
            }
            if (next >= e) {
                break;
            }
            starts.push_back(next);
            p = next;
        }
        if (e == size) {
            break;
        }
        p = e + (s[e] == '\r' && e + 1 < size && s[e + 1] == '\n' ? 2 : 1);
        if (p == size) {
            break; // the empty line after a final line end is added below
        }
    }
    if (size == 0 || lineEnd(s[size - 1])) {
        starts.push_back(size);
    }
    return starts;
}

// Words of every byte value but the line ends, some long, between runs of spaces.
std::string mixedText(std::size_t size, std::uint32_t seed) {
    std::mt19937 mt(seed);
    auto engine = [&mt] { return static_cast<std::uint32_t>(mt()); };
    std::string text;
    while (text.size() < size) {
        const std::uint32_t r = engine() % 100;
        if (r < 2) {
            text += r == 0 ? "\r\n" : "\n";
        } else if (r < 30) {
            text.append(1 + engine() % 4, ' ');
        } else {
            const std::uint32_t n = r < 33 ? 40 + engine() % 300 : 1 + engine() % 14;
            for (std::uint32_t k = 0; k < n; ++k) {
                char c = static_cast<char>(engine() % 256);
                while (lineEnd(static_cast<unsigned char>(c)) || c == ' ') {
                    c = static_cast<char>(engine() % 256);
                }
                text += c;
            }
        }
    }
    text.resize(size);
    return text;
}

AdvanceTable tableOf(std::uint32_t (*advance)(std::size_t)) {
    AdvanceTable table;
    for (std::size_t b = 0; b < 256; ++b) {
        table.units[b] = advance(b);
    }
    return table;
}

TEST(BlockWrap, GivesThePlainWrapsLinesWhereverTheBreakFalls) {
    struct Case {
        const char* name;
        AdvanceTable table;
    };
    const Case cases[] = {
        // One wide character: few bytes surely fit, most are measured in blocks.
        {"one wide character", tableOf([](std::size_t b) -> std::uint32_t {
             return b == 0xA9 ? 40 * 64 : static_cast<std::uint32_t>(300 + (b * 37) % 200);
         })},
        // Every byte of the advance used, low and high, in both halves of the byte values.
        {"advances of two bytes", tableOf([](std::size_t b) -> std::uint32_t {
             return static_cast<std::uint32_t>((b * 2654435761U) % 65536U);
         })},
        {"zero widths among them", tableOf([](std::size_t b) -> std::uint32_t {
             return b % 3 == 0 ? 0 : static_cast<std::uint32_t>(64 * (1 + b % 9));
         })},
        // Advances past two bytes are summed one by one.
        {"huge advances", tableOf([](std::size_t b) -> std::uint32_t {
             return static_cast<std::uint32_t>(70000 + b * 1000);
         })},
        {"all alike", tableOf([](std::size_t) -> std::uint32_t { return 7 * 64; })},
    };
    const std::string text = mixedText(200'000, 29);
    for (const Case& c : cases) {
        // Widths that put the edge at every place within the blocks of 8, 32 and 64 bytes.
        for (std::uint64_t width = 0; width < 3'000'000; width = width * 5 / 4 + 977) {
            const std::vector<std::uint64_t> want = plainWrap(text, c.table, width);
            const LineIndex got = wrapText(text.data(), text.size(), c.table, width, 1);
            ASSERT_EQ(got.size(), static_cast<std::int64_t>(want.size()))
                << c.name << ", width " << width;
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got.start(static_cast<std::int64_t>(i)), want[i])
                    << c.name << ", width " << width << ", line " << i;
            }
        }
    }
}

// A copy of a text that ends where an unreadable page begins: a read past its end faults.
class GuardedText {
public:
    explicit GuardedText(const std::string& text) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t room = (text.size() + page - 1) / page * page;
        length_ = room + page;
        void* map =
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            throw std::bad_alloc();
        }
        map_ = static_cast<char*>(map);
        mprotect(map_ + room, page, PROT_NONE);
        data_ = map_ + room - text.size();
        std::memcpy(data_, text.data(), text.size());
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    ~GuardedText() { munmap(map_, length_); }
    const char* data() const { return data_; }

private:
    char* map_ = nullptr;
    char* data_ = nullptr;
    std::size_t length_ = 0;
};

// Runs of spaces longer than a block, words longer than a line, lines of spaces only, line
// ends right after the edge: each text ends against an unreadable page, wrapped whole and
// as pieces that end anywhere, as a text still being read is.
TEST(BlockWrap, GivesThePlainWrapsLinesAtTheEndsOfRunsAndOfTheText) {
    std::mt19937 mt(1251);
    auto pick = [&mt](std::uint32_t n) { return static_cast<std::uint32_t>(mt() % n); };
    std::vector<std::string> texts;
    for (int t = 0; t < 40; ++t) {
        std::string text;
        const std::size_t size = 1 + pick(t < 20 ? 300 : 3000);
        while (text.size() < size) {
            const std::uint32_t r = pick(100);
            if (r < 6) {
                text += r < 2 ? "\r\n" : r < 4 ? "\n" : "\r";
            } else if (r < 40) {
                text.append(1 + pick(r < 12 ? 200 : 5), ' ');
            } else {
                text.append(1 + pick(r < 45 ? 500 : 12), static_cast<char>(0xC0 + pick(64)));
            }
        }
        text.resize(size);
        texts.push_back(text);
    }
    texts.emplace_back(300, ' ');
    texts.push_back(std::string(130, '\xC0') + "\r");
    texts.push_back(std::string(64, '\xC0') + std::string(70, ' '));
    const AdvanceTable table = tableOf([](std::size_t b) -> std::uint32_t {
        return b == ' ' ? 3 * 64 : static_cast<std::uint32_t>(64 * (4 + b % 7));
    });
    for (const std::string& text : texts) {
        const GuardedText guarded(text);
        for (std::uint64_t width = 0; width < 200'000; width = width * 3 / 2 + 1153) {
            const std::vector<std::uint64_t> want = plainWrap(text, table, width);
            const LineIndex got = wrapText(guarded.data(), text.size(), table, width, 1);
            ASSERT_EQ(got.size(), static_cast<std::int64_t>(want.size()))
                << "size " << text.size() << ", width " << width;
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got.start(static_cast<std::int64_t>(i)), want[i])
                    << "size " << text.size() << ", width " << width << ", line " << i;
            }
            // A piece [0, to) is wrapped as a whole text: its lines but the empty last one.
            for (const std::size_t to : {text.size() / 3, text.size() / 2 + 1}) {
                const std::string head = text.substr(0, to);
                const GuardedText piece(head);
                std::vector<std::uint64_t> headWant = plainWrap(head, table, width);
                if (head.empty() || lineEnd(static_cast<unsigned char>(head.back()))) {
                    headWant.pop_back();
                }
                LineIndex::Builder out(16);
                wrapSourceLines(piece.data(), 0, to, table, width, out);
                std::vector<LineIndex::Builder> parts;
                parts.push_back(std::move(out));
                const LineIndex lines = LineIndex::join(std::move(parts));
                ASSERT_EQ(lines.size(), static_cast<std::int64_t>(headWant.size()))
                    << "size " << text.size() << ", piece " << to << ", width " << width;
                for (std::size_t i = 0; i < headWant.size(); ++i) {
                    ASSERT_EQ(lines.start(static_cast<std::int64_t>(i)), headWant[i])
                        << "size " << text.size() << ", piece " << to << ", width " << width;
                }
            }
        }
    }
}

// Long lines are searched for their end many bytes at a time: the first CR or LF, wherever it
// lies from the start of the search and from the end of the text, or none.
TEST(BlockWrap, FindsTheFirstLineEndWhereverItLies) {
    for (const char end : {'\r', '\n'}) {
        for (std::size_t at = 0; at <= 700; ++at) {
            std::string text(700, '\xE0');
            if (at < text.size()) {
                text[at] = end;
                text[std::min<std::size_t>(at + 1 + at % 70, text.size() - 1)] = '\n';
            }
            for (const std::size_t from : {0U, 1U, 63U, 64U, 65U, 300U}) {
                for (const std::size_t to : {text.size(), text.size() - 1, std::size_t{500}}) {
                    if (from > to) {
                        continue;
                    }
                    const auto first =
                        std::find_if(text.begin() + static_cast<std::ptrdiff_t>(from),
                                     text.begin() + static_cast<std::ptrdiff_t>(to),
                                     [](char c) { return lineEnd(static_cast<unsigned char>(c)); });
                    ASSERT_EQ(findLineEnd(text.data(), from, to),
                              static_cast<std::size_t>(first - text.begin()))
                        << "line end at " << at << ", from " << from << " to " << to;
                }
            }
        }
    }
}

} // namespace
} // namespace kvaros::document
