// Linux only: the system error codes that the log reports for errno values.
#pragma once

#include "os/log_file.h"

namespace lw::os::linux_os {

// Windows' ERROR_IO_DEVICE, the code of a device I/O error; stands for every errno without a
// closer counterpart.
inline constexpr SystemErrorCode kDeviceIoError = 1117;

SystemErrorCode SystemErrorFromErrno(int error);

}  // namespace lw::os::linux_os
