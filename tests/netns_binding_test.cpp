// Probes bound to an interface or a source address, inside the test's own network namespace
// (made by in_netns.sh): the host lives in a second namespace of the test's own, reached over
// one veth pair only; a second pair leads nowhere.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "os/linux/linux_icmp_echo.h"
#include "src/ping.h"

namespace lw::os::linux_os {
namespace {

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// A process in a network namespace of its own that holds the host, for at most a minute.
class HostNamespace {
 public:
  HostNamespace() {
    pid_ = fork();
    if (pid_ == 0) {
      if (unshare(CLONE_NEWNET) != 0) _exit(1);
      sleep(60);
      _exit(0);
    }
  }
  HostNamespace(const HostNamespace&) = delete;
  HostNamespace& operator=(const HostNamespace&) = delete;
  ~HostNamespace() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::string Pid() const { return std::to_string(pid_); }

 private:
  pid_t pid_ = -1;
};

class NetNsBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("LW_IN_NETNS"), nullptr) << "run through in_netns.sh";
    // Let the child enter its namespace before its end of the pair is moved there.
    for (int i = 0; i < 100 && Shell("test \"$(readlink /proc/" + host_.Pid() +
                                     "/ns/net)\" = \"$(readlink /proc/self/ns/net)\"");
         ++i) {
      usleep(10000);
    }
    ASSERT_TRUE(Shell("ip link add lwA type veth peer name lwB netns " + host_.Pid() +
                      " && ip addr add 10.77.0.1/24 dev lwA && "
                      "ip -6 addr add fd77::1/64 dev lwA nodad && ip link set lwA up"));
    ASSERT_TRUE(Shell("nsenter -t " + host_.Pid() +
                      " -n sh -c 'ip link set lo up && ip addr add 10.77.0.2/24 dev lwB && "
                      "ip -6 addr add fd77::2/64 dev lwB nodad && ip link set lwB up'"));
    ASSERT_TRUE(
        Shell("ip link add lwC type veth peer name lwD && ip addr add 10.88.0.1/24 dev lwC "
              "&& ip link set lwC up && ip link set lwD up"));
  }
  void TearDown() override {
    Shell("ip link del lwA 2>/dev/null");
    Shell("ip link del lwC 2>/dev/null");
  }

  static bool Probe(const std::string& host, const std::string& source, const char* interface,
                    IcmpSockets sockets) {
    LinuxIcmpEcho icmp(sockets);
    EchoSource chosen;
    if (!source.empty()) chosen.address = icmp.ParseNumericAddress(source);
    chosen.interfaceName = interface;
    icmp.SetEchoSource(chosen);
    return ProbeHost(icmp, host);
  }

  HostNamespace host_;
};

TEST_F(NetNsBindingTest, OnlyTheInterfaceOrAddressThatLeadsToTheHostIsAnswered) {
  struct Case {
    const char* host;
    const char* source;
    const char* interface;
    bool answered;
  } cases[] = {
      {"10.77.0.2", "", "", true},  // as routed
      {"10.77.0.2", "", "lwA", true},
      {"10.77.0.2", "", "lwC", false},      // no route to the host through it
      {"10.77.0.2", "", "nosuch0", false},  // well formed, but no such interface
      {"10.77.0.2", "10.77.0.1", "", true},
      {"10.77.0.2", "10.88.0.1", "", false},  // the host has no way back to it
      {"10.77.0.2", "10.66.0.1", "", false},  // not this host's address
      {"10.77.0.2", "fd77::1", "", false},    // the other family
      {"10.77.0.2", "10.77.0.1", "lwA", true},
      {"fd77::2", "", "", true},
      {"fd77::2", "", "lwA", true},
      {"fd77::2", "", "lwC", false},
      {"fd77::2", "fd77::1", "", true},
      {"fd77::2", "10.77.0.1", "", false},
  };
  for (const IcmpSockets sockets : {IcmpSockets::kDatagramOnly, IcmpSockets::kRawOnly}) {
    for (const Case& c : cases) {
      EXPECT_EQ(Probe(c.host, c.source, c.interface, sockets), c.answered)
          << c.host << " from '" << c.source << "' through '" << c.interface << "' raw "
          << (sockets == IcmpSockets::kRawOnly);
    }
  }
}

TEST_F(NetNsBindingTest, AnInterfaceThatDisappearsMakesTheProbesUnanswered) {
  LinuxIcmpEcho icmp;
  EchoSource chosen;
  chosen.interfaceName = "lwA";
  icmp.SetEchoSource(chosen);
  EXPECT_TRUE(ProbeHost(icmp, "10.77.0.2"));
  ASSERT_TRUE(Shell("ip link del lwA"));
  EXPECT_FALSE(ProbeHost(icmp, "10.77.0.2"));
  // Back under the same name (the host's end is gone with it), the probe goes through it again.
  ASSERT_TRUE(Shell("ip link add lwA type veth peer name lwB netns " + host_.Pid() +
                    " && ip addr add 10.77.0.1/24 dev lwA && ip link set lwA up && "
                    "nsenter -t " +
                    host_.Pid() +
                    " -n sh -c 'ip addr add 10.77.0.2/24 dev lwB && ip link set lwB up'"));
  bool answered = false;
  for (int i = 0; i < 5 && !answered; ++i) answered = ProbeHost(icmp, "10.77.0.2");
  EXPECT_TRUE(answered);
}

// The source addresses of the echo requests that left through an interface, as a packet
// socket on it sees them (one of every protocol: only those see what goes out).
class RequestCapture {
 public:
  explicit RequestCapture(const char* interface)
      : fd_(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL))) {
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_ALL);
    where.sll_ifindex = static_cast<int>(if_nametoindex(interface));
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  }
  RequestCapture(const RequestCapture&) = delete;
  RequestCapture& operator=(const RequestCapture&) = delete;
  ~RequestCapture() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }
  std::vector<std::string> Sources() {
    std::vector<std::string> sources;
    unsigned char packet[2048];
    for (int i = 0; i < 1000; ++i) {
      sockaddr_ll from{};
      socklen_t fromSize = sizeof from;
      const ssize_t got =
          recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (got < 0) break;
      if (from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP)) continue;
      const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
      if (got < static_cast<ssize_t>(header + 8) || packet[9] != IPPROTO_ICMP ||
          packet[header] != 8) {
        continue;  // not an echo request
      }
      char text[INET_ADDRSTRLEN] = "";
      inet_ntop(AF_INET, packet + 12, text, sizeof text);
      sources.emplace_back(text);
    }
    return sources;
  }

 private:
  int fd_;
  bool bound_ = false;
};

TEST_F(NetNsBindingTest, TheChosenSourceIsTheRequestsSourceAddress) {
  for (const char* source : {"10.77.0.1", "10.88.0.1"}) {
    RequestCapture capture("lwA");
    ASSERT_TRUE(capture.bound());
    Probe("10.77.0.2", source, "", IcmpSockets::kDatagramThenRaw);
    EXPECT_EQ(capture.Sources(), std::vector<std::string>{source});
  }
}

}  // namespace
}  // namespace lw::os::linux_os
