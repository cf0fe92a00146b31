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
  explicit PrivateHosts(const std::string& lines, bool filesOnly = false) {
    WriteFile(dir_ / "hosts", lines);
    hostsMounted_ = std::system(("mount --bind " + (dir_ / "hosts") + " /etc/hosts").c_str()) == 0;
    mounted_ = hostsMounted_;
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
    if (switchMounted_) std::system("umount /etc/nsswitch.conf");
    if (hostsMounted_) std::system("umount /etc/hosts");
  }
  bool mounted() const { return mounted_; }

 private:
  TempDir dir_;
  bool mounted_ = false;
  bool hostsMounted_ = false;
  bool switchMounted_ = false;
};

}  // namespace lw::test
