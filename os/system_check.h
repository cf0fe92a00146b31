// What the settings check asks of the running system beyond what the watch uses: whether the
// names and paths in the settings stand for things this machine has now. Nothing is changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "icmp_echo.h"

namespace lw::os {

// A key's name as written in a section, and the line it stands on (1 for the first line; 0
// when the system's reader cannot tell).
struct KeyLine {
  std::string name;
  int line = 0;
};

// How a section of a settings file is written: its keys as they stand, with their lines, and
// how many sections of that name the file holds (0 when that cannot be told); and what stands
// outside it: the names of the file's other sections, once each in the order first written,
// and the key lines outside that section (before any section, or under another), with their
// lines where the reader can tell them.
struct SettingsLayout {
  std::vector<KeyLine> keys;
  int sectionCount = 0;
  std::vector<std::string> otherSections;
  std::vector<KeyLine> keysOutside;
};

class SystemCheck {
 public:
  virtual ~SystemCheck() = default;
  // Whether a network interface of that name exists now.
  virtual bool InterfaceExists(const std::string& name) = 0;
  // Why a socket cannot be bound to the address (not an address of this machine, say), or
  // nothing; the socket is closed again at once.
  virtual std::optional<std::string> BindProblem(const NumericAddress& address) = 0;
  // Why this user cannot create a file in directory (it does not exist, it is not a
  // directory, it cannot be written), or nothing; nothing is created.
  virtual std::optional<std::string> CreateProblem(const std::string& directory) = 0;
  // Why the log of that name cannot be written (a directory has its name, it or its directory
  // cannot be written), or nothing.
  virtual std::optional<std::string> LogWriteProblem(const std::string& name) = 0;
  // Why every start of the command line would fail (it cannot be split, its program is not
  // found or not executable), or nothing.
  virtual std::optional<std::string> CommandLineProblem(const std::string& commandLine) = 0;
  // How section is written in the settings file at path, read as the settings reader reads it;
  // nothing in it when the file cannot be read.
  virtual SettingsLayout SettingsSectionLayout(const std::string& path,
                                               const std::string& section) = 0;
};

}  // namespace lw::os
