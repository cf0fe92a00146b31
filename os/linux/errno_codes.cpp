// Linux only: the system error codes that the log reports for errno values.
#include "errno_codes.h"

#include <cerrno>

namespace lw::os::linux_os {

SystemErrorCode SystemErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;  // access denied
    case EROFS:
      return 19;  // write protected
    case ENOSPC:
    case EFBIG:  // over the file size limit: the disk is as good as full
    case EDQUOT:
      return 112;  // disk full
    default:
      return kDeviceIoError;
  }
}

}  // namespace lw::os::linux_os
