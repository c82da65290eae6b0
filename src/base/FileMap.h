#pragma once

#include <cstddef>

namespace kvaros::document {

// A regular file's bytes mapped straight from the page cache: no copy and no fresh pages to
// clear. The text stays the one read whatever happens to the file: a read lease makes the
// system tell us before anyone opens the file for writing or cuts it, and the mapped pages
// are then copied into private memory in place, at the same address, before the writer goes
// on. Where that cannot be promised (no lease, a network or unusual file system, a page that
// would not come in) nothing is mapped and the file is read as before.
class FileMap {
public:
    // Maps the `size` bytes of the file open for reading on fd, which must still report that
    // size. Empty when the file cannot be mapped safely.
    static FileMap map(int fd, std::size_t size) noexcept;

    FileMap() = default;
    FileMap(FileMap&& other) noexcept;
    FileMap& operator=(FileMap&& other) noexcept;
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;
    ~FileMap();

    char* data() const { return data_; }
    bool empty() const { return data_ == nullptr; }
    // True once the bytes were copied into private memory because the file was about to change.
    bool copied() const;

private:
    void release() noexcept;

    char* data_ = nullptr;
    int slot_ = -1;
};

} // namespace kvaros::document
