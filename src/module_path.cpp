/*
 * Cuts a path at its last separator character, the directory keeping that separator, so that
 * directory and file name joined give the whole path again.
 */
#include "module_path.h"

namespace lw {

std::string_view DirectoryOf(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

std::string_view FileNameOf(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace lw
