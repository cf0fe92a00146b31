// What the settings check asks of the running system beyond what the watch uses: whether the
// names and paths in the settings stand for things this machine has now. Nothing is changed.
#pragma once

#include <optional>
#include <string>

#include "icmp_echo.h"

namespace lw::os {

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
};

}  // namespace lw::os
