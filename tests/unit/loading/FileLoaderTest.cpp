/*
 * Runs the loader and the path checks beside it on real files, folders, links, fifos and devices.
 * The tests build paths by putting a name straight after dir_, so dir_ has to end in a slash.
 * Loading accepts only regular files, while isWorthOpening also lets through names whose load then
 * fails, so the two tables differ on purpose for fifos and devices.
 */
#include "FileLoader.h"
#include "ScratchFolderTest.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kvaros::document {
namespace {

class FileLoaderTest : public test::ScratchFolderTest {};

std::string contents(const LoadResult& r) {
    return {r.text.data(), r.text.size()};
}

TEST_F(FileLoaderTest, ReadsRegularFilesWhole) {
    std::string big(17u << 20, '\0'); // several read pieces, the last one short
    for (std::size_t i = 0; i < big.size(); ++i) {
        // The seven bytes repeat with a period that shares no factor with a power of two, so a
        // piece misplaced by such an offset would not match.
        big[i] = static_cast<char>("ab\r\n \xE0\xFF"[i % 7]);
    }
    // The length 11 is given because the text holds a zero byte, at which a plain C string would
    // end.
    const std::string texts[] = {std::string("one\r\ntwo\0\xC0\n", 11), "", big};
    const char* names[] = {"text", "empty", "big"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = writeFile(names[i], texts[i]);
        EXPECT_TRUE(isExistingRegularFile(path)) << names[i];
        for (const unsigned threads : {1u, 0u}) {
            const LoadResult r = loadRegularFile(path, threads);
            EXPECT_EQ(r.error, LoadError::None) << names[i];
            // Compared inside EXPECT_TRUE, so a mismatch does not print 17 MiB of text.
            EXPECT_TRUE(contents(r) == texts[i]) << names[i] << " threads " << threads;
        }
    }
}

TEST_F(FileLoaderTest, RefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkdir((dir_ + "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir_ + "fifo").c_str(), 0600), 0); // opening it to read would block
    // The target is never created. The link is expected to count as missing, so the checks look at
    // what it points to and not at the link itself.
    ASSERT_EQ(::symlink((dir_ + "gone").c_str(), (dir_ + "link").c_str()), 0);
    const struct {
        std::string path;
        LoadError error;
    } cases[] = {
        {dir_ + "missing", LoadError::NotFound},       {dir_ + "link", LoadError::NotFound},
        {dir_ + "missing/below", LoadError::NotFound}, {dir_ + "folder", LoadError::NotRegular},
        {dir_ + "fifo", LoadError::NotRegular},        {"/dev/null", LoadError::NotRegular},
        {"/dev/zero", LoadError::NotRegular},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(isExistingRegularFile(c.path)) << c.path;
        const LoadResult r = loadRegularFile(c.path);
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_TRUE(r.text.empty()) << c.path;
    }
}

// Names an open passes over silently, and names it tries (and may then fail to load).
TEST_F(FileLoaderTest, OnlyBlankMissingAndFolderNamesAreNotWorthOpening) {
    ASSERT_EQ(::mkdir((dir_ + "folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir_ + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir_ + "gone").c_str(), (dir_ + "link").c_str()), 0);
    // The writeFile calls run while the table is built, so those files exist before the loop
    // starts. An empty file is worth opening, but a name made only of blanks is not.
    const struct {
        std::string path;
        bool worth;
    } cases[] = {
        {"", false},
        {" \t\r\n", false},
        {dir_ + "missing", false},
        {dir_ + "link", false},
        {dir_ + "folder", false},
        {dir_ + "folder/", false},
        {writeFile("text", "x"), true},
        {writeFile("empty", ""), true},
        {dir_ + "fifo", true},
        {"/dev/zero", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWorthOpening(c.path), c.worth) << '"' << c.path << '"';
    }
}

TEST_F(FileLoaderTest, SameFileFollowsLinksAndComparesTheFileNotTheName) {
    const std::string text = writeFile("text", "one");
    // Holds the same bytes as the first file, so comparing contents would wrongly call them the
    // same.
    const std::string other = writeFile("other", "one");
    ASSERT_EQ(::symlink(text.c_str(), (dir_ + "alias").c_str()), 0);
    // Both names must lead to an existing file: a missing path is not even the same as itself, and
    // neither is an empty one.
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {text, text, true},
        {text, dir_ + "alias", true},
        {text, dir_ + "./text", true},
        {text, other, false},
        {text, dir_ + "missing", false},
        {dir_ + "missing", dir_ + "missing", false},
        {text, "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

} // namespace
} // namespace kvaros::document
