#pragma once

#include "TextBuffer.h"

#include <string>

namespace kvaros::document {

enum class LoadError {
    None,
    NotFound,    // no such file (or a dangling link)
    NotRegular,  // a folder, FIFO, device or socket: never opened for reading
    OpenFailed,  // access denied or gone
    ReadFailed,  // an I/O error while reading
    OutOfMemory, // the file does not fit in memory
};

struct LoadResult {
    TextBuffer text;
    LoadError error = LoadError::None;
};

// True when path names an existing regular file (links followed). Folders and special
// files do not count. Never opens the file.
bool isExistingRegularFile(const std::string& path);

// Opens path for reading and closes it again, refusing anything but a regular file.
LoadError probeRegularFile(const std::string& path);

// Reads a whole regular file into memory with read()/pread(), in parallel for large files.
// A file that shrinks while it is read gives what was read; one that grows gives the size
// seen at open. Special files are refused before any open for reading.
LoadResult loadRegularFile(const std::string& path, unsigned threads = 0);

} // namespace kvaros::document
