// Linux only: the rules for files another user may have put in the program's way.
#include "file_trust.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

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
  return DistrustOfOpenedFile(name, file, user, maxBytes, use);
}

std::optional<std::string> DistrustOfOpenedFile(const std::string& name, const struct stat& file,
                                                uid_t user, std::size_t maxBytes, OwnFileUse use) {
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

namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinksOnTheWay = 40;

// Why an entry of a directory on the way could be changed by another user: the directory is
// theirs, or they may write it and no sticky bit keeps them from our entries, or it has one and
// the entry is theirs. entry: nothing for the directory that holds the file itself.
std::optional<std::string> PartDistrust(const std::string& name, const struct stat& directory,
                                        const std::string& entryName, const struct stat* entry,
                                        uid_t user, gid_t group) {
  const bool othersWrite =
      (directory.st_mode & S_IWOTH) || ((directory.st_mode & S_IWGRP) && directory.st_gid != group);
  const char* why = nullptr;
  const std::string* which = &name;
  uid_t owner = directory.st_uid;
  if (owner != user && owner != 0) {
    why = "another user owns";
  } else if (othersWrite && !(directory.st_mode & S_ISVTX)) {
    why = "other users may write";
  } else if (othersWrite && entry && entry->st_uid != user && entry->st_uid != 0 &&
             entry->st_uid != owner) {
    why = "another user owns";
    which = &entryName;
    owner = entry->st_uid;
  }
  if (!why) return std::nullopt;
  std::string said = "lies under " + *which + ", which " + why;
  if (why[0] == 'a') said += " (uid " + std::to_string(owner) + ")";
  return said;
}

}  // namespace

std::optional<std::string> DistrustOfWay(const std::string& directory, uid_t user, gid_t group) {
  // Walked as the kernel walks it, from the root, each link's target in its place, so that every
  // directory a lookup passes through is judged as the one that holds the next part.
  std::string rest = directory;
  if (rest.empty() || rest.front() != '/') {
    const std::unique_ptr<char, decltype(&std::free)> working(getcwd(nullptr, 0), &std::free);
    if (!working) return std::nullopt;
    rest.insert(0, std::string(working.get()) + "/");
  }
  std::string at;  // the directory reached, "" for the root; it holds no link
  struct stat holder {};
  struct stat entry {};
  if (lstat("/", &holder) != 0) return std::nullopt;
  int links = 0;
  std::size_t next = 0;
  for (;;) {
    const std::size_t begin = rest.find_first_not_of('/', next);
    if (begin == std::string::npos) break;
    next = std::min(rest.find('/', begin), rest.size());
    const std::string_view part = std::string_view(rest).substr(begin, next - begin);
    if (part == ".") continue;
    const std::size_t reached = at.size();
    if (part == "..") {
      at.resize(std::min(at.rfind('/'), reached));  // no link in it: its parent is its text's
      if (lstat(at.empty() ? "/" : at.c_str(), &holder) != 0) return std::nullopt;
      continue;
    }
    (at += '/') += part;
    if (lstat(at.c_str(), &entry) != 0) return std::nullopt;
    const std::string name = reached ? at.substr(0, reached) : "/";
    if (auto distrust = PartDistrust(name, holder, at, &entry, user, group)) return distrust;
    if (S_ISLNK(entry.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t length = readlink(at.c_str(), target.data(), target.size());
      if (++links > kMaxLinksOnTheWay || length <= 0 || length >= PATH_MAX) return std::nullopt;
      target.resize(static_cast<std::size_t>(length));
      at.resize(reached);
      if (target.front() == '/') {
        at.clear();
        if (lstat("/", &holder) != 0) return std::nullopt;
      }
      rest = target + "/" + rest.substr(next);
      next = 0;
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) return std::nullopt;
    holder = entry;
  }
  return PartDistrust(at.empty() ? "/" : at, holder, at, nullptr, user, group);
}

}  // namespace lw::os::linux_os
