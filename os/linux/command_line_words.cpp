// Linux only: splits a command line into the words of the program's argument vector.
#include "command_line_words.h"

namespace lw::os::linux_os {

// One pass gathers the current word in word and moves it to words at each blank outside quotes, so
// adjoining quoted and plain pieces join: a'b c'"d" gives the single word ab cd.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;  // also true for a word made only of quotes, such as ''
  for (std::size_t i = 0; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string holds an unspecified value, so it is emptied before the next word
      // starts.
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (++i == commandLine.size()) return std::nullopt;
      word += commandLine[i];
    } else if (c == '\'') {
      const std::size_t close = commandLine.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(commandLine.substr(i + 1, close - i - 1));
      // Left on the closing quote, which the loop's own ++i then steps over.
      i = close;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i == commandLine.size()) return std::nullopt;
        const char q = commandLine[i];
        if (q == '"') break;
        // Before any other character the backslash itself stays in the word: "a\n" gives three
        // characters.
        if (q == '\\' && i + 1 < commandLine.size() &&
            (commandLine[i + 1] == '"' || commandLine[i + 1] == '\\')) {
          word += commandLine[++i];
        } else {
          word += q;
        }
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) return std::nullopt;
  return words;
}

}  // namespace lw::os::linux_os
