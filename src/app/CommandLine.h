#pragma once

#include <QString>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kvaros {

// What the program was asked to do by its arguments. They are read before the application
// object exists, so that --help and --version need no display.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The file to open, its bytes exactly as given (file names need not be valid UTF-8).
    std::optional<std::string> file;
    // The usage text, the version line or the error, each ending with a line feed.
    QString message;
};

// Reads the arguments after the program's name. Every argument is the program's: none is
// left for the toolkit's own options, so "-reverse" is an unknown option here and
// "-- -reverse" names a file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

QString usageText();

// The --version text: the version, the copyright and the licence.
QString versionText();

// Writes the answer to --help or --version to out and gives the exit status: 0, or 1 with a
// message on err when the text could not all be written (a full disk, a closed output).
int writeAnswer(const QString& text, std::FILE* out, std::FILE* err);

} // namespace kvaros
