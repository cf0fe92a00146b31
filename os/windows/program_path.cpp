#include "program_path.h"

#include <windows.h>

namespace lw::os::windows {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The file a path names as CreateProcess finds it: itself, or with ".exe" where it has no
// extension.
std::optional<std::string> NamedFile(const std::string& path,
                                     const std::function<bool(const std::string&)>& isFile) {
  if (isFile(path)) return path;
  const std::size_t name = path.find_last_of("\\/:") + 1;  // npos + 1 is 0
  if (path.find('.', name) == std::string::npos && isFile(path + ".exe")) return path + ".exe";
  return std::nullopt;
}

}  // namespace

ProgramPath FindProgramPath(const std::string& commandLine,
                            const std::function<bool(const std::string&)>& isFile) {
  ProgramPath found;
  if (commandLine.empty() || commandLine.front() == '"') return found;
  std::size_t firstBlank = 0;
  while (firstBlank < commandLine.size() && !IsBlank(commandLine[firstBlank])) ++firstBlank;
  // A first word without a path is looked for on PATH, and a line without a blank is one path.
  if (firstBlank == commandLine.size() || commandLine.find_first_of("\\/:") >= firstBlank) {
    return found;
  }
  if (const std::optional<std::string> whole = NamedFile(commandLine, isFile)) {
    found.program = whole;
    return found;
  }
  std::vector<std::size_t> ends;
  for (std::size_t at = firstBlank; at < commandLine.size(); ++at) {
    if (IsBlank(commandLine[at]) && !IsBlank(commandLine[at - 1])) ends.push_back(at);
  }
  std::size_t chosen = 0;
  for (const std::size_t end : ends) {
    if (const std::optional<std::string> file = NamedFile(commandLine.substr(0, end), isFile)) {
      found.candidates.push_back(*file);
      chosen = end;
    }
  }
  if (found.candidates.empty()) return found;  // none: CreateProcess says so
  if (found.candidates.size() > 1) {
    found.rest = commandLine.substr(chosen);  // after the longest, for the quoting that works
    return found;
  }
  // CreateProcess would take the first word that names a file: this one, where it is the first
  // word. Only a program whose path holds a blank is taken here.
  if (chosen == firstBlank) {
    found.candidates.clear();
    return found;
  }
  found.program = found.candidates.front();
  found.rest = commandLine.substr(chosen);
  found.candidates.clear();
  return found;
}

std::string QuotedProgramLine(const std::string& program, const std::string& rest) {
  return "\"" + program + "\"" + rest;
}

std::optional<std::string> AmbiguityProblem(const ProgramPath& path) {
  if (path.candidates.empty()) return std::nullopt;
  std::string which;
  for (const std::string& candidate : path.candidates) {
    which += (which.empty() ? "" : ", ") + candidate;
  }
  return "its program's path holds a blank and is not in double quotes, and it could name " +
         std::to_string(path.candidates.size()) + " programs (" + which +
         "), so none is started: write " + QuotedProgramLine(path.candidates.back(), path.rest);
}

bool IsExistingFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace lw::os::windows
