#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kvaros::document::test {

// A scratch folder of its own for each test, removed with everything in it afterwards.
class ScratchFolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "kvaros-scratch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Writes the file `name` in the folder afresh; its path.
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc) << bytes;
        return dir_ + name;
    }
    std::string dir_;
};

// The folder holding one file, which write() writes afresh.
class OneFileTest : public ScratchFolderTest {
protected:
    std::string path() const { return dir_ + "text"; }
    std::string write(const std::string& bytes) const { return writeFile("text", bytes); }
};

} // namespace kvaros::document::test
