// Linux only: the package's service units as the settings check sees them: which unit reads a
// settings file, what it meets when it runs, and whether its user may read that file.
#pragma once

#include <optional>
#include <string>

#include "os/system_check.h"

namespace lw::os::linux_os {

// The PATH systemd gives a service's processes when the unit sets none, as the package's do not.
inline constexpr char kUnitProgramPath[] =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The unit that reads the settings file at path: lapsewarden.service reads the file that
// besidePath, a link the package makes, points to; lapsewarden@NAME.service reads NAME.conf
// beside that file. Nothing where besidePath is no link (a build tree, say) or path is
// neither.
std::optional<UnitSurroundings> UnitReadingSettings(const std::string& path,
                                                    const std::string& besidePath);

// Why a user with none but others' rights cannot read the file at path: a directory on the way
// to it, as written and as its links resolve, that others may not enter, or the file that they
// may not read. Nothing when they can.
std::optional<std::string> OthersReadProblem(const std::string& path);

}  // namespace lw::os::linux_os
