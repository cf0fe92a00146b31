// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#include "linux_file_replacer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/path_parts.h"
#include "file_trust.h"
#include "random_bytes.h"
#include "unique_fd.h"
#include "write_all.h"

namespace lw::os::linux_os {

namespace {

std::string Problem(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Moves the new file to the name of the old one. Renaming over an existing file makes ext4
// (auto_da_alloc) start writing the new file's blocks at once, about 250 µs a cycle here; an
// exchange of the two names is as atomic for readers and costs a sixth of that, and the old
// file is then removed under the temporary name. A crash may cost the figures of one cycle,
// which the next cycle writes again.
std::optional<std::string> PutInPlace(int directory, const std::string& temporary,
                                      const std::string& name, const std::string& path) {
  if (renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_EXCHANGE) == 0) {
    if (unlinkat(directory, temporary.c_str(), 0) == 0 || errno == ENOENT) return std::nullopt;
    const int error = errno;
    // A directory at the file's name: put it back, as a rename over it would fail.
    renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_EXCHANGE);
    unlinkat(directory, temporary.c_str(), 0);
    return Problem(path, error);
  }
  // No file there yet, or a file system that cannot exchange names.
  if (renameat(directory, temporary.c_str(), directory, name.c_str()) == 0) return std::nullopt;
  const int error = errno;
  unlinkat(directory, temporary.c_str(), 0);
  return Problem(path, error);
}

constexpr char kTemporaryInfix[] = ".tmp.";
constexpr std::size_t kSuffixLength = 16;
constexpr int kCreateAttempts = 3;

// 16 hexadecimal digits from the kernel's random source, a pool of it: no call of its own for
// each write.
std::string RandomSuffix(RandomPool& random) {
  const auto bits = random.Take<std::uint64_t>();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix(kSuffixLength, '0');
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix[i] = kDigits[(bits >> (4 * i)) & 0xF];
  return suffix;
}

// A path's directory, as DirectoryHolding names it ("." for a bare name), and its last part.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  return {DirectoryHolding(path), std::string(FileNameOf(path, "/"))};
}

// Whether a directory entry is one of our temporary names for the file named base: base, the
// infix and 16 hexadecimal digits; or base and ".tmp", the name earlier versions used.
bool IsTemporaryName(std::string_view entry, std::string_view base) {
  if (entry.substr(0, base.size()) != base) return false;
  entry.remove_prefix(base.size());
  if (entry == ".tmp") return true;
  const std::string_view infix(kTemporaryInfix);
  if (entry.size() != infix.size() + kSuffixLength || entry.substr(0, infix.size()) != infix) {
    return false;
  }
  return entry.substr(infix.size()).find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Removes what a crash left of our own temporary files for the file named base in directory:
// regular files under one of its temporary names that belong to this process's user. Another
// user's are left alone.
void RemoveStaleTemporaries(int directory, const std::string& base) {
  const int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* listing = fdopendir(listed);
  if (listing == nullptr) {
    close(listed);
    return;
  }
  const uid_t user = geteuid();
  while (const dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name, base)) continue;
    struct stat status {};
    if (fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == user) {
      unlinkat(directory, entry->d_name, 0);
    }
  }
  closedir(listing);
}

// The signals that end the program by their default action held back for as long as it lives,
// so that one that comes in the middle of a replace ends the program once the file is in place,
// with no temporary left beside it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGQUIT}) sigaddset(&ending, signal);
    held_ = sigprocmask(SIG_BLOCK, &ending, &previous_) == 0;
  }
  ~EndingSignalsHeld() {
    if (held_) sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<std::string> LinuxFileReplacer::DistrustReplacing(const std::string& path,
                                                                std::size_t maxBytes) {
  if (std::optional<std::string> way = DistrustOfDirectory(path)) return way;
  return DistrustOfOwnFile(path, geteuid(), maxBytes, OwnFileUse::kReplaced);
}

std::optional<std::string> LinuxFileReplacer::DistrustOfDirectory(const std::string& path) {
  if (Find(path)) return std::nullopt;  // judged as it was opened
  return DistrustOfWay(SplitPath(path).first, geteuid(), getegid());
}

LinuxFileReplacer::Place* LinuxFileReplacer::Find(const std::string& path) {
  for (Place& place : places_) {
    if (place.path == path) return &place;
  }
  return nullptr;
}

LinuxFileReplacer::Place* LinuxFileReplacer::PlaceOf(const std::string& path,
                                                     std::string& problem) {
  if (Place* found = Find(path)) return found;
  auto [directory, name] = SplitPath(path);
  if (const std::optional<std::string> way = DistrustOfWay(directory, geteuid(), getegid())) {
    problem = "it " + *way;
    return nullptr;
  }
  UniqueFd opened(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.valid()) {
    problem = Problem(path + ": no temporary file beside it", errno);
    return nullptr;
  }
  RemoveStaleTemporaries(opened.get(), name);
  return &places_.emplace_back(Place{path, std::move(opened), std::move(name)});
}

bool LinuxFileReplacer::SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool firstExists = stat(a.c_str(), &first) == 0;
  const bool secondExists = stat(b.c_str(), &second) == 0;
  if (firstExists || secondExists) return firstExists && secondExists && SameNode(first, second);
  const auto [firstDirectory, firstName] = SplitPath(a);
  const auto [secondDirectory, secondName] = SplitPath(b);
  return firstName == secondName && stat(firstDirectory.c_str(), &first) == 0 &&
         stat(secondDirectory.c_str(), &second) == 0 && SameNode(first, second);
}

LinuxFileReplacer::LinuxFileReplacer(std::function<std::string()> suffixes)
    : suffixes_(std::move(suffixes)) {
  // Read once: the program never changes its umask, and the call that reads it also sets it.
  const mode_t mask = umask(0);
  umask(mask);
  umaskHidesReading_ = (mask & 0644) != 0;
}

std::optional<std::string> LinuxFileReplacer::ReplaceContents(const std::string& path,
                                                              std::string_view contents) {
  return Replace(path, contents, false);
}

std::optional<std::string> LinuxFileReplacer::ReplaceContentsDurably(const std::string& path,
                                                                     std::string_view contents) {
  const EndingSignalsHeld held;
  return Replace(path, contents, true);
}

std::optional<std::string> LinuxFileReplacer::Replace(const std::string& path,
                                                      std::string_view contents, bool durable) {
  if (path.empty()) return "no file name";
  // Every name below is taken in the directory opened once: a directory or link put on the way
  // later cannot send the file elsewhere.
  std::string problem;
  Place* const place = PlaceOf(path, problem);
  if (!place) return problem;
  const int directory = place->directory.get();
  const std::string& name = place->name;
  // Beside the file, so that the rename stays within one file system, under a name a
  // collector that reads "*.prom" files passes over. The file is created here, exclusively,
  // under a name no one can guess: never one that stood there before, which another user
  // could have planted to fill and publish in our place. O_EXCL follows no link.
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < kCreateAttempts && !fd.valid(); ++attempt) {
    temporary = name + kTemporaryInfix + (suffixes_ ? suffixes_() : RandomSuffix(random_));
    fd = UniqueFd(openat(directory, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644));
    if (!fd.valid() && errno != EEXIST) break;
  }
  if (!fd.valid()) return Problem(path + ": no temporary file beside it", errno);
  const auto fail = [&] {
    const int error = errno;
    fd.Reset();
    unlinkat(directory, temporary.c_str(), 0);
    return Problem(path + (temporary.c_str() + name.size()), error);  // the temporary's path
  };
  // Readable by the collector's user whatever the umask; the metrics are no secret.
  if (umaskHidesReading_ && fchmod(fd.get(), 0644) != 0) return fail();
  if (const int error = WriteAll(fd.get(), contents); error != 0) {
    errno = error;
    return fail();
  }
  struct stat written {};
  if (fstat(fd.get(), &written) != 0) return fail();
  // On the disk before its name stands: a power loss after the rename cannot leave it empty.
  if (durable && fsync(fd.get()) != 0) return fail();
  if (close(fd.release()) != 0) return fail();
  problem = PutInPlace(directory, temporary, name, path).value_or("");
  if (!problem.empty()) return problem;
  place->placed = true;
  place->device = written.st_dev;
  place->inode = written.st_ino;
  // The directory's entries on the disk: the rename of the file synced before it.
  if (durable && fsync(directory) != 0) {
    return Problem(path + ": its directory cannot be synced", errno);
  }
  return std::nullopt;
}

void LinuxFileReplacer::RemoveReplaced(const std::string& path) {
  Place* const place = Find(path);
  if (!place) return;
  struct stat there {};
  const int directory = place->directory.get();
  if (place->placed && fstatat(directory, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      there.st_dev == place->device && there.st_ino == place->inode) {
    unlinkat(directory, place->name.c_str(), 0);
  }
  places_.erase(places_.begin() + (place - places_.data()));  // and its directory closed
}

}  // namespace lw::os::linux_os
