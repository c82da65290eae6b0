#pragma once

#include "LoadTypes.h"

#include <optional>
#include <string>

namespace kvaros::document {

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

// The stamp of the file the name leads to (links followed); nothing when it has none.
std::optional<FileStamp> fileStamp(const std::string& path);

// Opens path for reading and closes it again, refusing anything but a regular file.
// identity, when given, receives the file's identity.
LoadError probeRegularFile(const std::string& path, FileIdentity* identity = nullptr);

// Reads a whole regular file into memory, in pieces read and wrapped in parallel for large
// files. The file is read to its end whatever size it reports (files under /proc report 0).
// A file that shrinks while it is read gives what it still holds. Special files are refused
// before any open for reading.
LoadResult loadRegularFile(const std::string& path, const LoadOptions& options);
LoadResult loadRegularFile(const std::string& path, unsigned threads = 0);

} // namespace kvaros::document
