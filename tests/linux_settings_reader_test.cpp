#include "os/linux/linux_settings_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
