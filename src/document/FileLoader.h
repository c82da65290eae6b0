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

// False for a name an open passes over without a word: blank (nothing but spaces and control
// characters), naming nothing (a dangling link or a loop too) or naming a folder. Any other
// name is worth a try: it loads or fails. Never opens the file.
bool isWorthOpening(const std::string& path);

// True when both names lead to the same file (links followed), so that reopening the file
// shown can keep the reader's place. Never opens either file.
bool sameFile(const std::string& a, const std::string& b);

// Reads a whole regular file into memory with read()/pread(), in parallel for large files.
// A file that shrinks while it is read gives what was read; one that grows gives the size
// seen at open. Special files are refused before any open for reading.
LoadResult loadRegularFile(const std::string& path, unsigned threads = 0);

} // namespace kvaros::document
