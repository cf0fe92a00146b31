// Linux only: the rules for files another user may have put in the program's way.
#include "file_trust.h"

#include <unistd.h>

#include "common/path_parts.h"

namespace lw::os::linux_os {

std::string DirectoryHolding(const std::string& name) {
  std::string_view directory = DirectoryOf(name, "/");
  if (directory.empty()) return ".";
  if (directory.size() > 1) directory.remove_suffix(1);
  return std::string(directory);
}

bool MayFollowLink(const std::string& name, uid_t user) {
  struct stat link {};
  struct stat directory {};
  if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (link.st_uid == user) return true;
  return stat(DirectoryHolding(name).c_str(), &directory) == 0 && link.st_uid == directory.st_uid;
}

bool IsOwnedOrSafe(const std::string& name, const struct stat& file, uid_t user) {
  if (!S_ISREG(file.st_mode) || file.st_uid == user) return true;
  struct stat directory {};
  if (stat(DirectoryHolding(name).c_str(), &directory) != 0) return true;
  const bool open = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
  return !open || file.st_uid == directory.st_uid;
}

std::optional<std::string> DistrustOfOwnFile(const std::string& name, uid_t user,
                                             std::size_t maxBytes, OwnFileUse use) {
  struct stat file {};
  if (lstat(name.c_str(), &file) != 0) return std::nullopt;  // none there, or none to be seen
  if (S_ISLNK(file.st_mode)) {
    if (!MayFollowLink(name, user)) return "is another user's link";
    if (stat(name.c_str(), &file) != 0) return std::nullopt;  // a dangling link of our own
  }
  if (!S_ISREG(file.st_mode)) return "is not a regular file";
  if (file.st_uid != user && file.st_uid != 0) {
    return "belongs to another user (uid " + std::to_string(file.st_uid) + ")";
  }
  if (file.st_nlink != 1 && use == OwnFileUse::kReadBack) {
    return "has " + std::to_string(file.st_nlink) + " links";
  }
  if (!IsOwnedOrSafe(name, file, user)) {
    return "is another user's file in a directory every user may write";
  }
  if (static_cast<std::uint64_t>(file.st_size) > maxBytes) {
    return "is larger than " + std::to_string(maxBytes) + " bytes";
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
