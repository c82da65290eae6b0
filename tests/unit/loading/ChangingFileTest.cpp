// Files changed by another program while they are read: the loader gives only bytes the file
// held, at least those it held all along, never a crash, and the lines of the text it gives.
#include "FileLoader.h"
#include "TextStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kvaros::document::test {
namespace {

// A pattern with no zero byte, so that a byte read from the wrong place shows.
char patternAt(std::size_t i) {
    return static_cast<char>(1 + (i * 131 + i / 8191) % 255);
}

std::string writePatternFile(const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::string block(std::size_t{1} << 20, ' ');
    for (std::size_t done = 0; done < size; done += block.size()) {
        const std::size_t n = std::min(block.size(), size - done);
        for (std::size_t i = 0; i < n; ++i) {
            block[i] = patternAt(done + i);
        }
        out.write(block.data(), static_cast<std::streamsize>(n));
    }
    return path;
}

// Advances of a 7-pixel font, so that a wrap at 500 pixels breaks long lines.
AdvanceTable sevenPixelAdvances() {
    AdvanceTable table;
    table.units.fill(7 * kUnitsPerPixel);
    return table;
}
constexpr std::uint64_t kWidth = std::uint64_t{500} * kUnitsPerPixel;

// Loads a file while another thread changes it; every loaded byte must be the pattern's,
// but where zeros(i) allows a zero (the file held none there... or a hole).
class ChangingFile {
public:
    ChangingFile(std::string path, std::size_t full) : path_(std::move(path)), full_(full) {}

    void restore() const {
        const int fd = ::open(path_.c_str(), O_WRONLY);
        std::string rest(full_, '\0');
        for (std::size_t i = 0; i < full_; ++i) {
            rest[i] = patternAt(i);
        }
        EXPECT_EQ(::pwrite(fd, rest.data(), rest.size(), 0), static_cast<ssize_t>(full_));
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(full_)), 0);
        ::close(fd);
    }

    // Writes the pattern over [from, to) of the open file.
    static void writePattern(int fd, std::size_t from, std::size_t to) {
        std::string chunk(to - from, '\0');
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = patternAt(from + i);
        }
        (void)::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(from));
    }

    // The load, with change(fd) running on a second thread from just before it; it wraps
    // the text as it reads it, as the viewer's loads do.
    document::LoadResult loadWhile(const std::function<void(int)>& change) const {
        const int fd = ::open(path_.c_str(), O_WRONLY);
        document::LoadOptions options;
        options.wrapFor = [](std::string_view) {
            document::WrapLayout layout;
            layout.advances = sevenPixelAdvances();
            layout.widthUnits = kWidth;
            return std::optional<document::WrapLayout>(layout);
        };
        document::LoadResult loaded;
        {
            const std::jthread changer([&] { change(fd); });
            loaded = document::loadRegularFile(path_, options);
        }
        ::close(fd);
        return loaded;
    }

private:
    std::string path_;
    std::size_t full_;
};

// What a load beside a change must give: at least the bytes the file held all along, and
// zeros only where zeroAllowed(i).
struct Expected {
    std::size_t least = 0;
    std::function<bool(std::size_t)> zeroAllowed;
};

// How a file is changed while it is read: change(fd, r) runs beside the load.
struct Change {
    const char* name;
    std::function<Expected(int fd, std::size_t r)> change;
    std::size_t extra = 0; // the most the file grows past its first size
};

constexpr std::size_t kChangingSize = std::size_t{48} << 20;

class ChangingFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "kvaros-changing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        ::unlink((dir_ + "/changing.bin").c_str());
        ::rmdir(dir_.c_str());
    }

    void loadWhileChanging(const Change& c) {
        const std::string path = writePatternFile(dir_ + "/changing.bin", kChangingSize);
        const ChangingFile file(path, kChangingSize);
        std::mt19937 engine(48);
        for (int round = 0; round < 12; ++round) {
            const std::size_t r = engine();
            Expected expected;
            document::LoadResult loaded =
                file.loadWhile([&](int fd) { expected = c.change(fd, r); });
            ASSERT_EQ(loaded.error, document::LoadError::None) << c.name << " round " << round;
            const std::size_t n = loaded.text.size();
            ASSERT_GE(n, expected.least) << c.name << " round " << round;
            ASSERT_LE(n, kChangingSize + c.extra) << c.name;
            const char* s = loaded.text.data();
            for (std::size_t i = 0; i < n; ++i) {
                if (s[i] != patternAt(i) && !(s[i] == 0 && expected.zeroAllowed(i))) {
                    FAIL() << c.name << " round " << round << ": byte " << i << " of " << n
                           << " was never in the file there";
                }
            }
            // The lines the load made are those of the text it gives.
            document::TextStore wrapped;
            wrapped.setText(std::move(loaded.text));
            wrapped.setLayout(sevenPixelAdvances(), kWidth);
            wrapped.wrap();
            ASSERT_TRUE(loaded.index.has_value()) << c.name;
            ASSERT_EQ(loaded.index->size(), wrapped.displayLineCount())
                << c.name << " round " << round;
            for (std::int64_t i = 0; i < wrapped.displayLineCount(); ++i) {
                ASSERT_EQ(loaded.index->start(i), wrapped.lineStart(i))
                    << c.name << " round " << round << ", line " << i;
            }
            file.restore();
        }
    }

    std::string dir_;
};

// Cut once while it is read: what was read below the new size, and nothing of the pages
// the cut took, which a read racing the cut may get back as zeros.
TEST_F(ChangingFileTest, FileThatShrinksWhileReadLoadsWhatItStillHolds) {
    loadWhileChanging({"shrinks once", [](int fd, std::size_t r) {
                           std::this_thread::sleep_for(std::chrono::microseconds(r % 8000));
                           const std::size_t cut = r % kChangingSize;
                           (void)::ftruncate(fd, static_cast<off_t>(cut));
                           return Expected{cut, [](std::size_t) { return false; }};
                       }});
}

TEST_F(ChangingFileTest, FileThatGrowsWhileReadLoadsWhatItHolds) {
    loadWhileChanging({"grows",
                       [](int fd, std::size_t r) {
                           const std::size_t step = std::size_t{1} << 18;
                           const std::size_t end = kChangingSize + (r % 8 + 1) * 4 * step;
                           for (std::size_t at = kChangingSize; at < end; at += step) {
                               ChangingFile::writePattern(fd, at, at + step);
                           }
                           return Expected{kChangingSize, [](std::size_t) { return false; }};
                       },
                       std::size_t{8} << 20});
}

// Cut and written back over and over while it is read: reads race both, so pages may come
// back as holes anywhere; no crash, no byte from elsewhere, a text that wraps.
TEST_F(ChangingFileTest, FileCutAndRegrownWhileReadGivesNoForeignBytes) {
    loadWhileChanging({"cut and regrown", [](int fd, std::size_t r) {
                           std::size_t least = kChangingSize;
                           for (std::size_t k = 0; k < 6; ++k) {
                               const std::size_t cut = (r * (k + 7)) % kChangingSize;
                               least = std::min(least, cut);
                               (void)::ftruncate(fd, static_cast<off_t>(cut));
                               ChangingFile::writePattern(fd, cut, kChangingSize);
                           }
                           return Expected{least, [](std::size_t) { return true; }};
                       }});
}

} // namespace
} // namespace kvaros::document::test
