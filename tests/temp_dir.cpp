/*
 * Gives tests a directory of their own, a change of working directory that undoes itself, and
 * whole-file reads and writes. Both classes act in the constructor and undo it in the destructor,
 * so a WorkingDirectory declared after the TempDir it enters leaves that directory before it is
 * removed. The error codes are dropped in TempDir's destructor, so a failed clean-up fails no
 * test.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace lw::test {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ =
        std::filesystem::temp_directory_path() / ("lapsewarden-test-" + std::to_string(random()));
    // False means the directory was there already, so a name in use leads to another attempt
    // instead of a shared directory.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no temporary directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::filesystem::current_path(previous_);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A missing file gives an empty string, as an empty one does, so a test can poll for a file
  // still to be written.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

int OpenDescriptorCount() {  // Linux only
  int count = 0;
  // The iteration's own descriptor is listed too, in each call alike, so compare two counts and
  // not one with a fixed number.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace lw::test
