// A hosts file of the test's own over /etc/hosts, in the private mount namespace that
// in_netns.sh makes: the machine's own file is never touched. With filesOnly, the resolver
// reads that file alone, as one that answers every question (no name server can be reached
// from the namespace, and one that does not answer is another case).
#pragma once

#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace lw::test {

class PrivateHosts {
 public:
  // With a silentNameServer, the hosts file first and then that name server, which does not
  // answer, as in an outage of the uplink.
  explicit PrivateHosts(const std::string& lines, bool filesOnly = false,
                        const std::string& silentNameServer = "") {
    WriteFile(dir_ / "hosts", lines);
    hostsMounted_ = std::system(("mount --bind " + (dir_ / "hosts") + " /etc/hosts").c_str()) == 0;
    mounted_ = hostsMounted_;
    if (mounted_ && !silentNameServer.empty()) {
      WriteFile(dir_ / "nsswitch.conf", "hosts: files dns\n");
      WriteFile(dir_ / "resolv.conf",
                "nameserver " + silentNameServer + "\noptions timeout:1 attempts:1\n");
      switchMounted_ =
          std::system(
              ("mount --bind " + (dir_ / "nsswitch.conf") + " /etc/nsswitch.conf").c_str()) == 0;
      resolvMounted_ =
          switchMounted_ &&
          std::system(("mount --bind " + (dir_ / "resolv.conf") + " /etc/resolv.conf").c_str()) ==
              0;
      mounted_ = resolvMounted_;
    }
    if (mounted_ && filesOnly) {
      WriteFile(dir_ / "nsswitch.conf", "hosts: files\n");
      switchMounted_ =
          std::system(
              ("mount --bind " + (dir_ / "nsswitch.conf") + " /etc/nsswitch.conf").c_str()) == 0;
      mounted_ = switchMounted_;
    }
  }
  PrivateHosts(const PrivateHosts&) = delete;
  PrivateHosts& operator=(const PrivateHosts&) = delete;
  ~PrivateHosts() {
    if (resolvMounted_) std::system("umount /etc/resolv.conf");
    if (switchMounted_) std::system("umount /etc/nsswitch.conf");
    if (hostsMounted_) std::system("umount /etc/hosts");
  }
  bool mounted() const { return mounted_; }

 private:
  TempDir dir_;
  bool mounted_ = false;
  bool hostsMounted_ = false;
  bool switchMounted_ = false;
  bool resolvMounted_ = false;
};

}  // namespace lw::test
