// What another user, or an accident, may plant under the log's name in a directory that others
// can write (/tmp, say), and what the log makes of it. Run as root, as the danger is greatest
// there; the other user is nobody (65534), through lchown and a thread's file-system user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "os/linux/linux_log_file.h"
#include "os/linux/unique_fd.h"
#include "src/event_log.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr uid_t kOtherUser = 65534;

class PlantedLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, who can make files of another user";
    // A sticky directory that everybody may write, and a root-only one with a victim in i
    ASSERT_EQ(mkdir(publicDir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(publicDir.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(privateDir.c_str(), 0700), 0);
    WriteFile(victim, "secret\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  }

  // The system error code of writing one line under the name; 0 for success.
  SystemErrorCode WriteLine() {
    const OpenResult opened = files.OpenForAppending(logName);
    if (opened.handle == kInvalidFileHandle) return opened.error;
    const SystemErrorCode written = files.Write(opened.handle, "line\r\n");
    const SystemErrorCode closed = files.Close(opened.handle);
    return written ? written : closed;
  }

  void OthersLink(const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), logName.c_str()), 0);
    ASSERT_EQ(lchown(logName.c_str(), kOtherUser, kOtherUser), 0);
  }

  test::TempDir dir;
  const std::string publicDir = dir / "public";
  const std::string privateDir = dir / "private";
  const std::string victim = dir / "private/victim";
  const std::string logName = dir / "public/lapsewarden.log";
  LinuxLogFile files;
};

struct PlantedCase {
  const char* what;
  std::function<void()> plant;
  SystemErrorCode expected;
};

TEST_F(PlantedLogTest, EachPlantedThingIsWrittenOrRefused) {
  const std::string elsewhere = dir / "mine.log";
  const std::vector<PlantedCase> cases = {
      {"nothing", [] {}, 0},
      {"a regular file", [&] { WriteFile(logName, "old\r\n"); }, 0},
      // protected_regular's rule, whatever that switch says: another user's file here is not
      // written into, unless that user owns the directory too.
      {"another user's regular file",
       [&] {
         WriteFile(logName, "theirs\r\n");
         ASSERT_EQ(lchown(logName.c_str(), kOtherUser, kOtherUser), 0);
       },
       5},
      {"a regular file of the directory's owner, another user",
       [&] {
         ASSERT_EQ(chown(publicDir.c_str(), kOtherUser, kOtherUser), 0);
         WriteFile(logName, "theirs\r\n");
         ASSERT_EQ(lchown(logName.c_str(), kOtherUser, kOtherUser), 0);
       },
       0},
      {"another user's link to a root-only file", [&] { OthersLink(victim); }, 5},
      {"another user's dangling link into a root-only directory",
       [&] { OthersLink(privateDir + "/nologin"); }, 5},
      {"the user's own link", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), logName.c_str()), 0); },
       0},
      {"a FIFO without a reader", [&] { ASSERT_EQ(mkfifo(logName.c_str(), 0666), 0); }, 5},
      {"a directory", [&] { ASSERT_EQ(mkdir(logName.c_str(), 0777), 0); }, 5},
      {"the user's link to /dev/null", [&] { ASSERT_EQ(symlink("/dev/null", logName.c_str()), 0); },
       0},
      {"the user's link to /dev/full", [&] { ASSERT_EQ(symlink("/dev/full", logName.c_str()), 0); },
       112},
  };
  for (const PlantedCase& c : cases) {
    std::filesystem::remove_all(logName);
    ASSERT_EQ(chown(publicDir.c_str(), 0, 0), 0);
    c.plant();
    EXPECT_EQ(WriteLine(), c.expected) << c.what;
    EXPECT_EQ(ReadFile(victim), "secret\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(privateDir + "/nologin")) << c.what;
  }
  EXPECT_EQ(ReadFile(elsewhere), "line\r\n");  // through the user's own link
}

TEST_F(PlantedLogTest, AFifoWithAReaderAndASocketAreRefusedWithoutHangingOrSignal) {
  ASSERT_EQ(mkfifo(logName.c_str(), 0666), 0);
  const UniqueFd reader(open(logName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.valid());
  EXPECT_EQ(WriteLine(), 5u);
  char byte;
  EXPECT_EQ(read(reader.get(), &byte, 1), 0);  // nothing was written into it

  ASSERT_EQ(unlink(logName.c_str()), 0);
  const UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(logName.size(), sizeof address.sun_path);
  logName.copy(address.sun_path, logName.size());
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(WriteLine(), 5u);
}

TEST_F(PlantedLogTest, ALinkSwappedInDuringTheCreateNeverReachesTheVictim) {
  std::atomic<bool> done = false;
  // Another user swaps a link to the victim in and out as fast as it can, bounded.
  std::thread attacker([&] {
    setfsuid(kOtherUser);  // this thread's files are nobody's
    for (int i = 0; i < 200000 && !done; ++i) {
      symlink(victim.c_str(), logName.c_str());
      unlink(logName.c_str());
    }
  });
  int written = 0;
  for (int i = 0; i < 3000; ++i) {
    if (WriteLine() == 0) ++written;
    unlink(logName.c_str());  // root's file: the attacker cannot remove it, so the test does
  }
  done = true;
  attacker.join();
  EXPECT_GT(written, 0);
  EXPECT_EQ(ReadFile(victim), "secret\n");
}

}  // namespace
}  // namespace lw::os::linux_os
