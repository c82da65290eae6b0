// A big text is mapped from the file rather than copied where the system lets the loader know
// of every change first: whatever is done to the file afterwards, the loaded text stays the one
// read, and reading it never faults.
#include "FileLoader.h"
#include "ScratchFolderTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace kvaros::document {
namespace {

class MappedFileTest : public test::OneFileTest {};

// 3 MiB of short lines, no two alike in a row.
std::string bigText() {
    std::string text(std::size_t{3} << 20, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = i % 61 == 60 ? '\n' : static_cast<char>(0xC0 + (i * 7) % 64);
    }
    return text;
}

void writeAt(const std::string& path, int flags, std::size_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST_F(MappedFileTest, LoadedTextStaysAsReadWhateverIsDoneToTheFile) {
    struct Change {
        const char* name;
        std::function<void(const std::string& path)> apply;
    };
    const Change changes[] = {
        {"cut to nothing by name",
         [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); }},
        {"cut through a descriptor",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, 4096 * 5 + 17), 0);
             ::close(fd);
         }},
        {"written over in place",
         [](const std::string& p) { writeAt(p, 0, 0, std::string(std::size_t{3} << 20, 'x')); }},
        {"emptied and written anew",
         [](const std::string& p) { writeAt(p, O_TRUNC, 0, "short\n"); }},
    };
    const std::string text = bigText();
    for (const Change& change : changes) {
        write(text);
        LoadOptions options;
        options.threads = 2;
        LoadResult loaded = loadRegularFile(path(), options);
        ASSERT_EQ(loaded.error, LoadError::None) << change.name;
        RecordProperty(change.name, loaded.text.mapped() ? "mapped" : "read");
        change.apply(path());
        // Every byte, the last page's too, is still the one read.
        ASSERT_EQ(loaded.text.size(), text.size()) << change.name;
        EXPECT_TRUE(std::string_view(loaded.text.data(), loaded.text.size()) == text)
            << change.name;
        // The copy made for the change is the text's own: writing to it leaves the file be.
        loaded.text.data()[0] = 'A';
        EXPECT_EQ(loaded.text.data()[0], 'A') << change.name;
    }
}

} // namespace
} // namespace kvaros::document
