// Windows only: which program an unquoted command line names. CreateProcess takes the words of
// such a line one after another as the program's path until one names a file: with
// "C:\Program Files\lw\notify.exe" it runs C:\Program.exe when there is one. The program is
// taken here instead, so that no other program than the one the line names is ever started.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lw::os::windows {

struct ProgramPath {
  // The one file the line's path names, where it holds a blank: started exactly, with rest
  // (the arguments, from the blank after it) as its arguments. Nothing where CreateProcess's
  // own reading is the same (a quoted program, a path without a blank, a name found on PATH).
  std::optional<std::string> program;
  std::string rest;
  // More than one file that the line's first words could name: the line is refused (rest is
  // then what follows the longest).
  std::vector<std::string> candidates;
};

// isFile tells whether a path names an existing file (not a directory). A path without an
// extension names its ".exe" too, as CreateProcess reads it. The whole line naming a file is
// the program, whatever its first words name: the settings reader takes off the quotes of a
// value that is a quoted path alone.
ProgramPath FindProgramPath(const std::string& commandLine,
                            const std::function<bool(const std::string&)>& isFile);

// The line with its program in double quotes ("\"C:\Program Files\lw\notify.exe\" --now").
std::string QuotedProgramLine(const std::string& program, const std::string& rest);

// Why a line is refused where its program is ambiguous, or nothing.
std::optional<std::string> AmbiguityProblem(const ProgramPath& path);

// Whether a path names an existing file, not a directory.
bool IsExistingFile(const std::string& path);

}  // namespace lw::os::windows
