#include "os/linux/linux_settings_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(LinuxSettingsReaderTest, ReadsKeysAndFallsBackOnlyWhenTheyAreMissing) {
  TempDir dir;
  const std::string file = dir / "lapsewarden.conf";
  WriteFile(file, "[main]\nhost=gw\nrunProgram=\nlong=" + std::string(3000, 'z') + "\n");
  LinuxSettingsReader reader;
  const auto settings = reader.Open(file);
  // Read once at the open: the file's later fate changes nothing.
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(settings->ReadText("main", "host", "localhost"), "gw");
  EXPECT_EQ(settings->ReadText("main", "runProgram", "none"), "");
  EXPECT_EQ(settings->ReadText("main", "beepLength", ""), "");
  EXPECT_EQ(settings->ReadText("main", "beepLength", "dflt"), "dflt");
  EXPECT_EQ(settings->ReadText("main", "long", ""), std::string(2047, 'z'));
  EXPECT_EQ(settings->ReadText("other", "host", "d"), "d");
}

// A file larger than any one read is read whole: its last key is found.
TEST(LinuxSettingsReaderTest, ALargeFileIsReadWhole) {
  TempDir dir;
  const std::string file = dir / "lapsewarden.conf";
  std::string text = "[main]\n";
  while (text.size() < 300000) text += "; a comment line of the kind a long file is made of\n";
  WriteFile(file, text + "host=last\n");
  LinuxSettingsReader reader;
  EXPECT_EQ(reader.Open(file)->ReadText("main", "host", "localhost"), "last");
}

// A file whose size the system does not tell (a /proc file says 0) is read whole all the same:
// here a child's environment, which holds a settings text.
TEST(LinuxSettingsReaderTest, AFileOfUntoldSizeIsReadWhole) {
  const std::string value = "\n[main]\n" + std::string(10000, ';') + "\nhost=grown\n";
  const std::string variable = "LW_TEXT=" + value;
  char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
  char* const envp[] = {const_cast<char*>(variable.c_str()), nullptr};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execve("/bin/sleep", argv, envp);
    _exit(127);
  }
  const std::string file = "/proc/" + std::to_string(child) + "/environ";
  // The child's environment is there once it has begun the new program.
  std::string host;
  LinuxSettingsReader reader;
  for (int tries = 0; tries < 6000 && host != "grown"; ++tries) {
    host = reader.Open(file)->ReadText("main", "host", "");
    if (host != "grown") usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  struct stat status {};
  EXPECT_EQ(stat("/proc/self/environ", &status), 0);
  EXPECT_EQ(status.st_size, 0);  // the size is untold indeed
  EXPECT_EQ(host, "grown");
}

// A text as Notepad saves "Unicode": UTF-16 with its byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(LinuxSettingsReaderTest, AUtf16FileIsReadInTheLocalesEncoding) {
  TempDir dir;
  const std::string file = dir / "lapsewarden.conf";
  const char* oldLocale = std::getenv("LC_ALL");
  const std::string saved = oldLocale ? oldLocale : "";
  for (const bool bigEndian : {false, true}) {
    WriteFile(file, Utf16(u"[main]\r\nhost=127.0.0.3\r\nrunProgram=echo caf\u00E9 \u4E2D\r\n",
                          bigEndian));
    LinuxSettingsReader reader;
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(reader.Open(file)->ReadText("main", "host", "localhost"), "127.0.0.3");
    EXPECT_EQ(reader.Open(file)->ReadText("main", "runProgram", ""),
              "echo caf\xC3\xA9 \xE4\xB8\xAD");
    setenv("LC_ALL", "C", 1);  // ASCII only: the rest becomes "?"
    EXPECT_EQ(reader.Open(file)->ReadText("main", "runProgram", ""), "echo caf? ?");
  }
  if (oldLocale) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// A character of BIG5-HKSCS that decodes to two code points (0x8862: U+00CA U+0304): the second
// comes from the decoder with no byte read for it, and the byte after the character is kept.
TEST(LinuxSettingsReaderTest, ACharacterOfTwoCodePointsKeepsTheByteAfterIt) {
  TempDir dir;
  const std::string compiled = dir / "zh_HK.BIG5-HKSCS";
  const std::string command =
      "localedef -c -i zh_HK -f BIG5-HKSCS " + compiled + " >/dev/null 2>&1; test -d " + compiled;
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make BIG5-HKSCS";
  const char* oldLocale = std::getenv("LC_ALL");
  const std::string saved = oldLocale ? oldLocale : "";
  setenv("LOCPATH", dir.path().c_str(), 1);
  setenv("LC_ALL", "zh_HK.BIG5-HKSCS", 1);
  LinuxSettingsReader reader;
  EXPECT_EQ(reader.TextAsUtf8("gw\x88\x62"
                              "AB"),
            "gw\xC3\x8A\xCC\x84"
            "AB");
  EXPECT_EQ(reader.TextAsUtf8("\x88\x62\x88\x62"), "\xC3\x8A\xCC\x84\xC3\x8A\xCC\x84");
  unsetenv("LOCPATH");
  if (oldLocale) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST(LinuxSettingsReaderTest, AMissingUnreadableOrSpecialFileGivesTheDefault) {
  TempDir dir;
  LinuxSettingsReader reader;
  EXPECT_EQ(reader.Open(dir / "absent.conf")->ReadText("main", "host", "localhost"), "localhost");
  EXPECT_EQ(reader.Open(dir.path().string())->ReadText("main", "host", "localhost"), "localhost");
  const std::string fifo = dir / "fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(reader.Open(fifo)->ReadText("main", "host", "localhost"),
            "localhost");  // does not block
  EXPECT_EQ(reader.Open("")->ReadText("main", "host", "localhost"), "localhost");
}

}  // namespace
}  // namespace lw::os::linux_os
