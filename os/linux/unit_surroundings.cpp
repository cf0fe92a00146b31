// Linux only: which of the package's units reads a settings file, from the link the package
// makes beside the program, and others' rights to it, from the modes on the way.
#include "unit_surroundings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/path_parts.h"
#include "real_path.h"

namespace lw::os::linux_os {

namespace {

// The unit's directories, as its unit file names them (absolute, whatever the prefix).
UnitSurroundings Surroundings(const std::string& unit, const std::string& directory,
                              bool namesSettings) {
  UnitSurroundings unitFound;
  unitFound.name = unit + ".service";
  unitFound.user = directory;  // User=lapsewarden, or lapsewarden-%i for an instance
  unitFound.namesSettings = namesSettings;
  unitFound.programPath = kUnitProgramPath;
  unitFound.workingDirectory = "/var/log/" + directory;
  unitFound.writableDirectories = {"/var/log/" + directory, "/var/lib/" + directory,
                                   "/run/" + directory};
  unitFound.stateFile = "/var/lib/" + directory + "/lapsewarden.state";
  return unitFound;
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Each directory on the way to path, from the root, and whether others may enter it.
std::optional<std::string> DirectoryProblem(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) {
      return "its directory " + directory + " cannot be read: " + strerror(errno);
    }
    if ((status.st_mode & S_IXOTH) == 0) {
      return "its directory " + directory + " has mode " + ModeText(status.st_mode) +
             ", which others may not enter";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<UnitSurroundings> UnitReadingSettings(const std::string& path,
                                                    const std::string& besidePath) {
  struct stat link {};
  if (lstat(besidePath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  const std::optional<std::string> settings = RealPath(path);
  const std::optional<std::string> unitSettings = RealPath(besidePath);
  if (!settings || !unitSettings) return std::nullopt;
  if (*settings == *unitSettings) return Surroundings("lapsewarden", "lapsewarden", false);
  const std::string name = settings->substr(settings->rfind('/') + 1);
  constexpr std::string_view kSuffix = ".conf";
  if (DirectoryOf(*settings, "/") != DirectoryOf(*unitSettings, "/") ||
      name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string instance = name.substr(0, name.size() - kSuffix.size());
  return Surroundings("lapsewarden@" + instance, "lapsewarden-" + instance, true);
}

std::optional<std::string> OthersReadProblem(const std::string& path) {
  std::string written = path;
  if (written.empty() || written.front() != '/') {
    // Released on every path, a failed allocation of the joined path included.
    const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
    if (!here) return std::nullopt;
    written = std::string(here.get()) + "/" + written;
  }
  if (const std::optional<std::string> problem = DirectoryProblem(written)) return problem;
  const std::optional<std::string> resolved = RealPath(written);
  if (!resolved) return std::nullopt;  // said elsewhere: the file cannot be read at all
  if (const std::optional<std::string> problem = DirectoryProblem(*resolved)) return problem;
  struct stat status {};
  if (stat(resolved->c_str(), &status) != 0) return std::nullopt;
  if ((status.st_mode & S_IROTH) == 0) {
    return *resolved + " has mode " + ModeText(status.st_mode) + ", which others may not read";
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
