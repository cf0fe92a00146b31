// What the settings check asks of the running system beyond what the watch uses: whether the
// names and paths in the settings stand for things this machine has now. Nothing is changed.
#pragma once

#include <cstdint>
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
// and the key lines outside the first section of that name (before any section, under another,
// or under a second one of the same name, none of which the reader takes), with their lines
// where the reader can tell them.
struct SettingsLayout {
  std::vector<KeyLine> keys;
  int sectionCount = 0;
  std::vector<std::string> otherSections;
  std::vector<KeyLine> keysOutside;
};

// Which socket this user's echo requests of a family leave on, as the probe chooses it.
enum class EchoSocketKind {
  kDatagram,
  kRaw,
  kNone,     // none can be opened
  kUnknown,  // the system's echo service chooses, unseen
};

// What a service unit of the package that reads a settings file meets when it runs: its name,
// whether its command line names the file with --settings (a file it cannot read then refuses
// the start), the PATH its programs are found along, its working directory, the only
// directories it may write (its logs, state and runtime directories), the state file its
// command line names, and the dynamic user it runs as (User=).
struct UnitSurroundings {
  std::string name;
  std::string user;
  bool namesSettings = false;
  std::string programPath;
  std::string workingDirectory;
  std::vector<std::string> writableDirectories;
  std::string stateFile;
};

class SystemCheck {
 public:
  virtual ~SystemCheck() = default;
  // Whether a network interface of that name exists now.
  virtual bool InterfaceExists(const std::string& name) = 0;
  // The name of the network interface of that index now, or nothing when there is none.
  virtual std::optional<std::string> InterfaceName(std::uint32_t index) = 0;
  // The interfaces that have a link-local IPv6 route now, once each, in the system's order.
  virtual std::vector<std::string> LinkLocalInterfaces() = 0;
  virtual EchoSocketKind EchoSocketFor(int version) = 0;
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
  // found or not executable), or nothing: started by this process, or by the unit.
  virtual std::optional<std::string> CommandLineProblem(
      const std::string& commandLine, const std::optional<UnitSurroundings>& unit) = 0;
  // The unit that reads the settings file at path, when this check is run by the superuser,
  // whose rights no unit has; besidePath is where the program looks for its settings without
  // --settings. Nothing when no unit of the package reads that file.
  virtual std::optional<UnitSurroundings> UnitReading(const std::string& path,
                                                      const std::string& besidePath) = 0;
  // Why a user with none but others' rights cannot read the file at path, or nothing.
  virtual std::optional<std::string> OthersReadProblem(const std::string& path) = 0;
  // How section is written in the settings file at path, read as the settings reader reads it;
  // nothing in it when the file cannot be read.
  virtual SettingsLayout SettingsSectionLayout(const std::string& path,
                                               const std::string& section) = 0;
};

}  // namespace lw::os
