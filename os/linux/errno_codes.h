// POSIX only: the system error codes that the log reports for errno values.
#pragma once

#include "../log_file.h"

namespace lw::os::posix {

// The code the original platform gives for a device I/O error; stands for every errno
// without a closer counterpart.
inline constexpr SystemErrorCode kDeviceIoError = 1117;

SystemErrorCode SystemErrorFromErrno(int error);

}  // namespace lw::os::posix
