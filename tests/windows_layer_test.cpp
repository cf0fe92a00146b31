// The Windows layer against the real platform calls.
#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "event_log_fixture.h"
#include "fakes.h"
#include "os/windows/echo_reply.h"
#include "os/windows/environment_block.h"
#include "os/windows/program_path.h"
#include "os/windows/windows_file_replacer.h"
#include "os/windows/windows_icmp_echo.h"
#include "os/windows/windows_locale_items.h"
#include "os/windows/windows_log_file.h"
#include "os/windows/windows_module.h"
#include "os/windows/windows_process_start.h"
#include "os/windows/windows_settings_reader.h"
#include "os/windows/windows_system_check.h"
#include "src/errors.h"
#include "src/event_log.h"
#include "src/launcher.h"
#include "src/ping.h"
#include "temp_dir.h"

namespace lw::os::windows {
namespace {

using test::ReadFile;
using test::WriteFile;

// Section and key names match without regard to case: "main" finds [Main] and "host" finds HOST.
// Blanks around a value are dropped. A key with nothing after its "=" gives the empty text and not
// the default, while beepLength, which stands in another section, gives the default.
TEST(WindowsSettingsReaderTest, ReadsThroughThePrivateProfileReader) {
  test::TempDir dir;
  const std::string file = dir / "lapsewarden.conf";
  WriteFile(file, "[Main]\r\nHOST = gw \r\nrunProgram=\r\nlong=" + std::string(3000, 'z') +
                      "\r\n[other]\r\nbeepLength=7\r\n");
  WindowsSettingsReader reader;
  const auto settings = reader.Open(file);
  EXPECT_EQ(settings->ReadText("main", "host", "localhost"), "gw");
  EXPECT_EQ(settings->ReadText("main", "runProgram", "none"), "");
  EXPECT_EQ(settings->ReadText("main", "beepLength", "d"), "d");
  // Of the 3000 letters 2047 come back: a long value is cut, not refused and not replaced by the
  // default.
  EXPECT_EQ(settings->ReadText("main", "long", ""), std::string(2047, 'z'));
  // A file that is not there is no error for ReadText: every key asked of it would have to fall
  // back on its default, as host does here.
  EXPECT_EQ(reader.Open(dir / "absent.conf")->ReadText("main", "host", "localhost"), "localhost");
  // A name the system refuses is said in the system's words, with the code, not as a bare code.
  const std::optional<std::string> refused = reader.Open(dir / "a?b.conf")->ReadProblem();
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->ends_with("(system error 123)")) << *refused;
  // Longer than the code alone, so some words stand before it. The words depend on the system's
  // language and are therefore not compared.
  EXPECT_GT(refused->size(), std::string("(system error 123)").size()) << *refused;
  // A path beyond MAX_PATH is said as such, and not taken for a file that is not there.
  const std::string deep = dir / (std::string(200, 'd') + "\\" + std::string(100, 'e') + ".conf");
  // The part below dir alone has 200 + 1 + 100 + 5 = 306 characters, so the path is beyond 259
  // wherever the temporary directory lies.
  const std::optional<std::string> tooLong = reader.Open(deep)->ReadProblem();
  ASSERT_TRUE(tooLong.has_value());
  EXPECT_TRUE(tooLong->starts_with("its path has " + std::to_string(deep.size()) +
                                   " characters, beyond the 259 that Windows takes ("))
      << *tooLong;
}

// What the reader reads is in the ANSI code page; as a label it is UTF-8.
TEST(WindowsSettingsReaderTest, GivesTheCodePagesTextsAsUtf8) {
  WindowsSettingsReader reader;
  EXPECT_EQ(reader.TextAsUtf8("gw-1.example"), "gw-1.example");
  EXPECT_EQ(reader.TextAsUtf8(""), "");
  // The expected bytes hold for this code page alone, so the test stops here under another. In
  // 1252 the single byte E9 becomes the two bytes C3 A9, and 80 becomes the three bytes E2 82 AC.
  ASSERT_EQ(GetACP(), 1252u) << "the test's letters are those of code page 1252";
  EXPECT_EQ(reader.TextAsUtf8("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");
}

TEST(WindowsModuleTest, TheExecutablePathIsThisProgramsFullPath) {
  WindowsModule module;
  const std::optional<std::string> path = module.ExecutablePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find(":\\"), std::string::npos) << *path;
  // "windows_tests.exe" has 17 characters. The name is that of the test program itself, so
  // renaming the build target means changing the text and the length here.
  EXPECT_EQ(path->substr(path->size() - 17), "windows_tests.exe");
  EXPECT_EQ(module.DirectorySeparators(), "\\:");
}

using WindowsLogFileTest = test::EventLogFixture<WindowsLogFile>;

TEST_F(WindowsLogFileTest, CreatesThenAppendsLinesEndedByCrLf) {
  log.WriteLogLine("Starting...");
  // A long line must arrive whole, and the byte E9 as it is: the log takes the bytes it is given
  // and does not turn them into UTF-8.
  log.WriteLogLine(std::string(600, 'x') + "\xE9");
  EXPECT_EQ(Log(), "7/3/24 2:05:09 pm Starting...\r\n7/3/24 2:05:09 pm " + std::string(600, 'x') +
                       "\xE9\r\n");
}

// The file ends in the middle of a line, so the first write puts a CR LF before its own line. The
// second write finds the file ended properly and adds none, or an empty line would stand between x
// and y.
TEST_F(WindowsLogFileTest, ALineCutShortIsEndedByTheFirstLine) {
  WriteFile(dir / kLogFileName, "7/3/24 2:0");
  log.WriteLogLine("x");
  log.WriteLogLine("y");
  EXPECT_EQ(Log(), "7/3/24 2:0\r\n7/3/24 2:05:09 pm x\r\n7/3/24 2:05:09 pm y\r\n");
}

TEST_F(WindowsLogFileTest, HiddenFilesCountAsExistingAndAreAppendedTo) {
  WriteFile(dir / kLogFileName, "old\r\n");
  ASSERT_TRUE(SetFileAttributesA(kLogFileName, FILE_ATTRIBUTE_HIDDEN));
  log.WriteLogLine("x");
  EXPECT_EQ(Log(), "old\r\n7/3/24 2:05:09 pm x\r\n");
}

TEST_F(WindowsLogFileTest, AReadOnlyFileIsAccessDeniedAndLeftUnchanged) {
  WriteFile(dir / kLogFileName, "kept\r\n");
  ASSERT_TRUE(SetFileAttributesA(kLogFileName, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FailureCode("x"), 5u);
  EXPECT_EQ(Log(), "kept\r\n");
  // Windows refuses to delete a file while it is marked read-only, so the mark comes off before
  // the test's directory is cleared away.
  SetFileAttributesA(kLogFileName, FILE_ATTRIBUTE_NORMAL);
}

// The directory is not taken for a log to append to, so the log tries to create the file and fails
// because the name is in use. The code is 5, the same as for a read-only file.
TEST_F(WindowsLogFileTest, ADirectoryOfThatNameCountsAsAbsentAndCannotBeCreated) {
  ASSERT_TRUE(CreateDirectoryA(kLogFileName, nullptr));
  EXPECT_EQ(FailureCode("x"), 5u);
  RemoveDirectoryA(kLogFileName);
}

TEST_F(WindowsLogFileTest, AnotherWriterMakesTheOpenASharingViolation) {
  log.WriteLogLine("first");
  // This handle shares both reading and writing, so it does not itself forbid the log's open. The
  // refusal comes from the log's side, which allows no second writer; the reader further down has
  // the same sharing and is let through.
  const HANDLE other = CreateFileA(kLogFileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FailureCode("second"), 32u);
  // Code 32 has no words of its own in IoErrorMessage, so the number is shown.
  EXPECT_EQ(IoErrorMessage(32), "I/O error 32");
  CloseHandle(other);
  // A reader alone does not stand in the way.
  const HANDLE reader = CreateFileA(kLogFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  log.WriteLogLine("third");
  CloseHandle(reader);
  // The line refused while the other writer was there is not kept for later: "second" is missing
  // and "third" follows "first".
  EXPECT_EQ(Log(), "7/3/24 2:05:09 pm first\r\n7/3/24 2:05:09 pm third\r\n");
}

TEST(WindowsIcmpEchoTest, LoopbackAnswersAndTheAllZeroAddressDoesNot) {
  WindowsIcmpEcho icmp;
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "localhost"));
  EXPECT_FALSE(ProbeHost(icmp, "0.0.0.0"));
}

// The resolver hands an empty name back as this machine, so an empty host is answered here,
// where the Linux resolver finds nothing; the settings check says which.
TEST(WindowsIcmpEchoTest, AnEmptyHostIsThisMachine) {
  WindowsIcmpEcho icmp;
  const ProbeTarget target = FindProbeTarget(icmp, "");
  ASSERT_TRUE(target.address.has_value());
  EXPECT_EQ(target.address->version, 4);
  EXPECT_TRUE(ProbeHost(icmp, ""));
}

TEST(WindowsIcmpEchoTest, NumericAddressesOfBothFamiliesAndNoInterfaceChoice) {
  WindowsIcmpEcho icmp;
  EXPECT_FALSE(icmp.CanChooseInterface());
  const std::optional<NumericAddress> four = icmp.ParseNumericAddress("192.0.2.1");
  ASSERT_TRUE(four.has_value());
  EXPECT_EQ(four->version, 4);
  EXPECT_EQ(four->ipv4, (Ipv4Address{192, 0, 2, 1}));
  // The zone after the percent sign is read as the number 7 and kept beside the sixteen address
  // bytes. A percent sign with nothing after it, as tried below, makes the whole text no address,
  // and a name such as localhost is not looked up here.
  const std::optional<NumericAddress> six = icmp.ParseNumericAddress("fe80::1%7");
  ASSERT_TRUE(six.has_value());
  EXPECT_EQ(six->version, 6);
  EXPECT_EQ(six->ipv6.address[0], 0xfe);
  EXPECT_EQ(six->ipv6.address[15], 1);
  EXPECT_EQ(six->ipv6.zone, 7u);
  EXPECT_EQ(icmp.ParseNumericAddress("localhost"), std::nullopt);
  EXPECT_EQ(icmp.ParseNumericAddress("fe80::1%"), std::nullopt);
}

TEST(WindowsIcmpEchoTest, ASourceOfTheOtherFamilyIsNoAnswer) {
  WindowsIcmpEcho icmp;
  EchoSource source;
  // An IPv6 source cannot send to an IPv4 target. The probe must then count as unanswered, not
  // throw or quietly fall back on another source.
  source.address = icmp.ParseNumericAddress("::1");
  icmp.SetEchoSource(source);
  EXPECT_FALSE(ProbeHost(icmp, "127.0.0.1"));
  source.address = icmp.ParseNumericAddress("127.0.0.1");
  icmp.SetEchoSource(source);
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));  // IcmpSendEcho2Ex from loopback to loopback
  // The IPv4 source is still set, so this is the mismatch the other way round, an IPv6 target with
  // a source of the wrong family.
  EXPECT_FALSE(ProbeHost(icmp, "::"));
}

// Only a reply of success, from the probed address, with the request's data answers it.
TEST(EchoReplyTest, OnlyTheProbedAddressWithTheDataAnswers) {
  EchoData sent{};
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i * 7 + 1);
  EchoData other = sent;
  // One changed byte must be enough to refuse a reply: byte 3 is 3 * 7 + 1 = 22, or 0x16, and
  // becomes 0xE9, while the length and the rest stay the same.
  other[3] ^= 0xFF;
  const Ipv4Address probed{192, 0, 2, 1};
  const Ipv6Address probed6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const struct {
    const char* what;
    ULONG status;
    Ipv4Address from;
    Ipv6Address from6;
    const EchoData* data;
    bool answers;
  } cases[] = {
      {"the probed host's reply", IP_SUCCESS, probed, probed6, &sent, true},
      {"another host's reply", IP_SUCCESS, {192, 0, 2, 9}, {0xfe, 0x80, 15, 1}, &sent, false},
      {"a router's unreachable report", IP_DEST_HOST_UNREACHABLE, probed, probed6, &sent, false},
      {"other data", IP_SUCCESS, probed, probed6, &other, false},
  };
  for (const auto& c : cases) {
    // The buffer is raw bytes as the system would fill them. ICMP_ECHO_REPLY holds a pointer,
    // hence the alignment for reading the bytes as that structure.
    alignas(8) unsigned char buffer[sizeof(ICMP_ECHO_REPLY) + 64] = {};
    ICMP_ECHO_REPLY reply{};
    reply.Status = c.status;
    // Address keeps its octets in network order, so they are copied in the order of the array with
    // no conversion.
    std::memcpy(&reply.Address, c.from.data(), c.from.size());
    // The IPv4 reply points to its data. Here the data lies outside the buffer, whose bytes after
    // the structure are zero, so the check has to follow the pointer. The cast is there because
    // the field is not const.
    reply.Data = const_cast<unsigned char*>(c.data->data());
    reply.DataSize = static_cast<USHORT>(c.data->size());
    std::memcpy(buffer, &reply, sizeof reply);
    EXPECT_EQ(AnswersIpv4Request(buffer, probed, sent), c.answers) << c.what;

    // The IPv6 reply has no such pointer: its data follows the head directly. Each field is copied
    // to its offset with memcpy, which asks for no alignment.
    unsigned char reply6[kIcmp6ReplyHeadSize + kEchoDataSize] = {};
    std::memcpy(reply6 + kIcmp6AddressOffset, c.from6.data(), c.from6.size());
    std::memcpy(reply6 + kIcmp6StatusOffset, &c.status, sizeof c.status);
    std::memcpy(reply6 + kIcmp6ReplyHeadSize, c.data->data(), c.data->size());
    EXPECT_EQ(AnswersIpv6Request(reply6, sizeof reply6, probed6, sent), c.answers) << c.what;
    // With one byte less than head and data together the reply is refused, even in the first case
    // where all else is right: data cut short must not be compared past its end.
    EXPECT_FALSE(AnswersIpv6Request(reply6, sizeof reply6 - 1, probed6, sent)) << c.what;
  }
}

// LaunchProgram reports a program it cannot find as false and does not throw, so a wrong setting
// cannot end the caller through an error.
TEST(WindowsProcessStartTest, StartsAProgramAndRefusesAMissingOne) {
  WindowsProcessStart processes;
  EXPECT_FALSE(LaunchProgram(processes, "lapsewarden-no-such-program.exe", kShowHidden));
  EXPECT_TRUE(LaunchProgram(processes, "cmd.exe /c exit 0", kShowHidden));
}

TEST(ProgramPathTest, AnUnquotedPathWithABlankNamesOneProgramOrNone) {
  // How a result reads: with neither a program nor candidates the line goes to CreateProcess as it
  // stands; with a program, that file is run and rest is what follows it; with candidates, more
  // than one file fits and none is chosen.
  struct Case {
    const char* line;
    std::vector<std::string> files;  // what exists
    std::optional<std::string> program;
    std::string rest;
    std::vector<std::string> candidates;
  };
  // An unquoted line can be cut at each blank, and .exe is added where a piece lacks it.
  // "C:\Program Files\lw test\n.exe --now" thus gives C:\Program.exe, C:\Program Files\lw.exe and
  // C:\Program Files\lw test\n.exe among others. One of them on the disk is taken, two are
  // refused. A line that names a file as a whole is taken at once, whatever its shorter pieces
  // would find.
  const Case cases[] = {
      // CreateProcess's own reading stands: quoted, no blank in the path, a name on PATH.
      {"\"C:\\Program Files\\lw\\n.exe\" --now", {"C:\\Program.exe"}, {}, "", {}},
      {"C:\\tools\\n.exe --now", {"C:\\tools\\n.exe"}, {}, "", {}},
      {"cmd /c echo x", {"cmd"}, {}, "", {}},
      {"C:\\tools\\n.exe", {"C:\\tools\\n.exe"}, {}, "", {}},
      // A path with a blank: the one file it names, exactly.
      {"C:\\Program Files\\lw test\\n.exe --now",
       {"C:\\Program Files\\lw test\\n.exe"},
       "C:\\Program Files\\lw test\\n.exe",
       " --now",
       {}},
      {"C:\\Program Files\\lw test\\n --now",
       {"C:\\Program Files\\lw test\\n.exe"},
       "C:\\Program Files\\lw test\\n.exe",
       " --now",
       {}},
      // A path alone (its quotes taken off by the settings reader): itself, whatever else is there.
      {"C:\\Program Files\\lw test\\n.exe",
       {"C:\\Program.exe", "C:\\Program Files\\lw test\\n.exe"},
       "C:\\Program Files\\lw test\\n.exe",
       "",
       {}},
      // A planted C:\\Program.exe beside the meant program: refused, never run.
      {"C:\\Program Files\\lw test\\n.exe --now",
       {"C:\\Program.exe", "C:\\Program Files\\lw test\\n.exe"},
       {},
       " --now",
       {"C:\\Program.exe", "C:\\Program Files\\lw test\\n.exe"}},
      // Nothing there: CreateProcess says so.
      {"C:\\Program Files\\lw test\\n.exe --now", {}, {}, "", {}},
  };
  for (const Case& c : cases) {
    // The lookup is handed in, so no case touches the disk. Paths are compared letter by letter,
    // so the line ending in "\n --now" finds its file because .exe is added before the question is
    // asked.
    const ProgramPath found = FindProgramPath(c.line, [&](const std::string& path) {
      return std::find(c.files.begin(), c.files.end(), path) != c.files.end();
    });
    EXPECT_EQ(found.program, c.program) << c.line;
    EXPECT_EQ(found.rest, c.rest) << c.line;
    EXPECT_EQ(found.candidates, c.candidates) << c.line;
  }
}

// A program in a folder whose name holds a blank, and a planted program where its path's first
// word ends: the planted one never runs, and the meant one runs where it alone is there.
TEST(WindowsProcessStartTest, APlantedProgramOnAnUnquotedPathIsNeverStarted) {
  test::TempDir dir;
  // The started program inherits this directory, which is why the relative ran.txt of its command
  // line ends up in dir.
  test::WorkingDirectory cwd(dir.path());
  char system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
  const std::string cmd = std::string(system) + "\\cmd.exe";
  const std::string folder = dir / "lw test";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // A copy of cmd.exe under another name still understands /c, so that the line can leave a trace
  // of having run.
  ASSERT_TRUE(CopyFileA(cmd.c_str(), (folder + "\\notify.exe").c_str(), FALSE));
  // The folder path cut at its blank ends in "\lw"; with .exe added it names this file.
  const std::string planted = dir / "lw.exe";
  ASSERT_TRUE(CopyFileA(cmd.c_str(), planted.c_str(), FALSE));
  // There is no blank before the ">", because echo would write it too and the file would hold
  // "ran" with a blank after it.
  const std::string line = folder + "\\notify.exe /c echo ran> ran.txt";
  WindowsProcessStart processes;
  const StartOutcome refused = processes.StartProcess(line, kShowHidden, {});
  EXPECT_FALSE(refused.started);
  // The cause has to name both files, the shorter path first, and give the line with quotes around
  // the program, ready to be put into the settings.
  EXPECT_NE(refused.cause.find("could name 2 programs (" + planted + ", " + folder +
                               "\\notify.exe), so none is started: write \"" + folder +
                               "\\notify.exe\" /c echo ran> ran.txt"),
            std::string::npos)
      << refused.cause;
  WindowsSystemCheck check;
  // The settings check must say the same words as the start itself, so that a line refused at an
  // alarm is already reported when the settings are checked.
  EXPECT_EQ(check.CommandLineProblem(line, std::nullopt), refused.cause);
  // With this copy gone one file is left that the line can mean. The same unquoted line then
  // passes the check and starts.
  ASSERT_TRUE(DeleteFileA(planted.c_str()));
  EXPECT_EQ(check.CommandLineProblem(line, std::nullopt), std::nullopt);
  ASSERT_TRUE(processes.StartProcess(line, kShowHidden, {}).started);
  std::string written;
  // The start does not wait for the program to end, so the file is polled, for 500 * 20 ms = 10 s
  // at most. ReadFile gives an empty string until the file is there, and the line feed shows that
  // the line is complete.
  for (int attempt = 0; attempt < 500 && written.find('\n') == std::string::npos; ++attempt) {
    written = ReadFile(dir / "ran.txt");
    Sleep(20);
  }
  EXPECT_EQ(written, "ran\r\n");
}

TEST(EnvironmentBlockTest, SetsTheVariablesOverTheParentsSortedWithoutRegardToCase) {
  using namespace std::string_view_literals;
  // An environment block is a run of texts each ended by a null, with one more null at the end.
  // The sv suffix keeps the length, where a plain literal would be cut at the first null.
  const std::string_view parent = "=C:=C:\\dir\0Path=C:\\w\0lapsewarden_host=old\0ZED=z\0\0"sv;
  // LAPSEWARDEN_HOST takes the place of lapsewarden_host, since names differing in case are one
  // variable on Windows; two entries would leave it open which one counts. The entry beginning
  // with "=" stays in front, and the others follow as L, P, Z.
  EXPECT_EQ(
      EnvironmentBlock(parent.data(), {{"LAPSEWARDEN_HOST", "gw"}, {"LAPSEWARDEN_EVENT", "alarm"}}),
      "=C:=C:\\dir\0LAPSEWARDEN_EVENT=alarm\0LAPSEWARDEN_HOST=gw\0Path=C:\\w\0ZED=z\0\0"sv);
  // A parent block without variables adds nothing: one null ends A=1 and the second ends the
  // block.
  EXPECT_EQ(EnvironmentBlock("\0\0", {{"A", "1"}}), "A=1\0\0"sv);
}

TEST(WindowsProcessStartTest, TheVariablesReachTheStartedProgram) {
  test::TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  WindowsProcessStart processes;
  ASSERT_TRUE(LaunchProgram(
      processes, "cmd.exe /c echo %LAPSEWARDEN_EVENT% %LAPSEWARDEN_ALARM_COUNT%> env.txt",
      kShowHidden, {{"LAPSEWARDEN_EVENT", "recovery"}, {"LAPSEWARDEN_ALARM_COUNT", "3"}}));
  std::string written;
  for (int attempt = 0; attempt < 500 && written.find('\n') == std::string::npos; ++attempt) {
    written = ReadFile(dir / "env.txt");
    Sleep(20);
  }
  EXPECT_EQ(written, "recovery 3\r\n");
  // Called without a buffer, this returns the size needed, so 0 means there is no such variable.
  // The variables go to the started program alone and must not be left in this process, where
  // later starts would inherit them.
  EXPECT_EQ(GetEnvironmentVariableA("LAPSEWARDEN_EVENT", nullptr, 0), 0u);
}

TEST(WindowsSystemCheckTest, AnswersTheSettingsChecksQuestions) {
  test::TempDir dir;
  WindowsSystemCheck check;
  WindowsIcmpEcho icmp;
  EXPECT_EQ(check.BindProblem(*icmp.ParseNumericAddress("127.0.0.1")), std::nullopt);
  EXPECT_EQ(check.CreateProblem(dir.path().string()), std::nullopt);
  // CreateProblem is given the directory that is to take the file, not the file's path: the
  // complaint names "absent" itself, not the directory above it.
  EXPECT_EQ(check.CreateProblem(dir / "absent"),
            "its directory " + (dir / "absent") + " does not exist");
  // What the log's opener refuses is said by the check too; an absent or writable log is not.
  const std::string log = dir / "lapsewarden.log";
  EXPECT_EQ(check.LogWriteProblem(log), std::nullopt);
  WriteFile(log, "");
  EXPECT_EQ(check.LogWriteProblem(log), std::nullopt);
  ASSERT_TRUE(SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_READONLY));
  // The log's open reports code 5 both for a read-only file and for a directory of that name. The
  // check tells the two apart, so the user learns which one to put right.
  EXPECT_EQ(check.LogWriteProblem(log), "it is read-only");
  ASSERT_TRUE(SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_NORMAL));
  const std::string directory = dir / "lapsewarden.dir";
  ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
  EXPECT_EQ(check.LogWriteProblem(directory), "a directory has its name");
}

// A reader that opens the file without FILE_SHARE_DELETE (Go's os.Open, so windows_exporter's
// textfile collector) keeps it from being moved over while it reads: the replace waits for it a
// bounded while, so that the figures do not stay frozen for the cycle.
TEST(WindowsFileReplacerTest, AReaderThatForbidsDeletionDelaysTheReplaceOnly) {
  test::TempDir dir;
  WindowsFileReplacer files;
  const std::string path = dir / "lapsewarden.prom";
  ASSERT_EQ(files.ReplaceContents(path, "one\n"), std::nullopt);
  // Sharing without FILE_SHARE_DELETE is what makes the replace fail while this handle is open;
  // with that flag the test would not reach the wait at all.
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Closed by another thread after a while, as a scrape ends.
  const HANDLE closer = CreateThread(
      nullptr, 0,
      [](void* handle) -> DWORD {
        // The delay must be long enough for the replace to meet the open handle, and shorter than
        // the time it goes on trying. Lowering the replacer's limit to about 60 ms would make this
        // test fail.
        Sleep(60);
        CloseHandle(static_cast<HANDLE>(handle));
        return 0;
      },
      reader, 0, nullptr);
  ASSERT_NE(closer, nullptr);
  // Success is expected although the handle is still open when the call begins: the wait happens
  // inside ReplaceContents, and the caller does not have to try again.
  EXPECT_EQ(files.ReplaceContents(path, "two\n"), std::nullopt);
  WaitForSingleObject(closer, INFINITE);
  CloseHandle(closer);
  EXPECT_EQ(ReadFile(path), "two\n");
}

TEST(WindowsFileReplacerTest, ReplacesWholeAndTellsTheSameFile) {
  test::TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  WindowsFileReplacer files;
  const std::string path = dir / "lapsewarden.prom";
  // A file that already has the name with .tmp added belongs to someone else. It must be neither
  // written over nor moved into place, so the replacer has to prepare the new contents under a
  // different name.
  WriteFile(path + ".tmp", "planted");
  EXPECT_EQ(files.ReplaceContents(path, "one\n"), std::nullopt);
  EXPECT_EQ(files.ReplaceContents(path, "two\n"), std::nullopt);
  EXPECT_EQ(ReadFile(path), "two\n");
  EXPECT_EQ(ReadFile(path + ".tmp"), "planted");
  EXPECT_TRUE(files.SameFile(path, "lapsewarden.prom"));
  // Neither spelling names a file that exists here, so the answer has to come from the paths:
  // resolved against the working directory and compared without regard to case.
  EXPECT_TRUE(files.SameFile("LAPSEWARDEN.LOG", ".\\lapsewarden.log"));
  EXPECT_FALSE(files.SameFile(path, "lapsewarden.log"));
  // A failure in the system's own words, with its code.
  const std::optional<std::string> problem = files.ReplaceContents(dir / "absent\\m.prom", "x");
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(problem->ends_with(" (system error 3)")) << *problem;
  // This text would mean that the bare code had been put where the system's words belong.
  EXPECT_EQ(problem->find(": system error"), std::string::npos) << *problem;
}

TEST(WindowsLocaleItemsTest, GivesTheThreadLocalesItems) {
  WindowsLocaleItems locale;
  EXPECT_TRUE(locale.Item(LocaleItem::kShortDate).has_value());
  // The items depend on the user's regional settings, so their presence is checked and not their
  // text. The fallback has two characters, so a missing separator fails the comparison with 1; the
  // empty fallbacks below do the same for the names.
  EXPECT_EQ(locale.Item(LocaleItem::kDateSeparator).value_or("??").size(), 1u);
  EXPECT_FALSE(locale.MonthName(1, false).value_or("").empty());
  EXPECT_FALSE(locale.DayName(0, true).value_or("").empty());
}

}  // namespace
}  // namespace lw::os::windows
