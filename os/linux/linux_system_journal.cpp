// Linux only: systemd's journal through its native socket.
#include "linux_system_journal.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lw::os::linux_os {

namespace {

constexpr char kJournalSocket[] = "/run/systemd/journal/socket";

}  // namespace

// JOURNAL_STREAM names the journal's stream as device:inode. It is inherited and outlives a
// redirection, so it counts only if standard output or standard error, either one, is still that
// very file.
bool LinuxSystemJournal::StandardStreamsGoThere() const {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  char end = 0;
  // The trailing %c must stay unmatched: "8:1234" converts two items and passes, "8:1234x" three
  // and "8" one, and both are refused.
  if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &end) != 2) return false;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
        static_cast<unsigned long long>(status.st_ino) == inode) {
      return true;
    }
  }
  return false;
}

// True says only that a socket lies at the path, not that anything reads from it; that shows in
// Send.
bool LinuxSystemJournal::SocketExists() const {
  struct stat status {};
  return stat(kJournalSocket, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Nothing means the datagram was handed over; otherwise the text is the reason. The socket is kept
// but never connected: each entry carries the address, so a later one can reach a restarted
// journal.
std::optional<std::string> LinuxSystemJournal::Send(std::string_view entry) {
  if (!socket_.valid()) {
    socket_ = UniqueFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket_.valid()) return std::string("no socket: ") + std::strerror(errno);
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sizeof counts the terminating zero, so the path is copied with it.
  std::memcpy(address.sun_path, kJournalSocket, sizeof kJournalSocket);
  // MSG_DONTWAIT: a journal that does not read never holds up the watch.
  if (sendto(socket_.get(), entry.data(), entry.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    return std::string(std::strerror(errno));
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
