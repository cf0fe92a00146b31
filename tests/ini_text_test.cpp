/*
 * Feeds INI text held in memory to the reader's functions and compares what they give; no file is
 * read and the tests share no state. Two tables of cases drive parameterized tests, one for
 * finding a value in section main and one for decoding UTF-16 bytes. Plain tests cover the cut
 * that ProfileText makes and the line numbers that IniLayout reports. The last test swaps expected
 * values for pseudo-random bytes and checks only that a value found lies inside its input and
 * within one line.
 */
#include "os/linux/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lw::os::linux_os {
namespace {

using namespace std::string_literals;

// A value of nullopt means that no value is found, while "" means that the key is there with
// nothing after its "="; the two must stay apart. The text and key are std::string rather than
// const char* so that a NUL can stand inside them.
struct Case {
  std::string text;
  std::string key;
  std::optional<std::string> value;
};

class IniTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(IniTextTest, FindsTheValueOfTheKeyInSectionMain) {
  // The section asked for is fixed, so the cases vary the section's spelling only in the text. The
  // view found points into the parameter's text, which outlives the test body.
  const std::optional<std::string_view> found =
      FindIniValue(GetParam().text, "main", GetParam().key);
  if (GetParam().value) {
    // ASSERT, not EXPECT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(found.has_value()) << GetParam().text;
    EXPECT_EQ(std::string(*found), *GetParam().value) << GetParam().text;
  } else {
    EXPECT_FALSE(found.has_value())
        << GetParam().text << " gave " << std::string(found.value_or(""));
  }
}

// A text with a NUL needs the s suffix or an explicit length, as a plain literal would end at the
// first NUL. Blanks are trimmed before the quotes go, so host = "quoted " keeps its inner trailing
// blank. One literal is split before "a b" because \x1A followed by the letter a would be read as
// one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniTextTest,
    ::testing::Values(
        Case{"[main]\nhost=router\n", "host", "router"},
        Case{"[MAIN]\r\nHOST=router\r\n", "host", "router"},  // case
        Case{"[main]\nHost=a", "hOST", "a"},                  // no final line end
        Case{"  [ main ]  \n \t host \t= \t two words \f\v\n", "host", "two words"},
        Case{"[main]\nhost=\n", "host", ""},           // empty, not missing
        Case{"[main]\nhost\n", "host", std::nullopt},  // no "=": no value
        // ... but the key is found first: a later line of it is not used, the default stands
        Case{"[main]\nhost\nhost=127.0.0.2\n", "host", std::nullopt},
        Case{"[main]\nHOST \nhost=127.0.0.2\n", "host", std::nullopt},
        Case{"[main]\nhostname\nhost=127.0.0.2\n", "host", "127.0.0.2"},
        // Ctrl-Z, the DOS end-of-file mark, is a blank
        Case{"[main]\nhost=127.0.0.1\x1A", "host", "127.0.0.1"},
        Case{"\x1A[main]\x1A\n\x1Ahost\x1A=\x1A"
             "a b\x1A\x1A\n",
             "host", "a b"},
        Case{"[main]\nother=1\n", "host", std::nullopt},
        Case{"host=early\n[main]\n", "host", std::nullopt},  // before any section
        Case{"[other]\nhost=x\n", "host", std::nullopt},
        Case{"[other]\nhost=x\n[main]\nhost=y\n", "host", "y"},
        Case{"[main]\nhost=first\nhost=second\n", "host", "first"},       // first key wins
        Case{"[main]\na=1\n[main]\nhost=later\n", "host", std::nullopt},  // first section only
        Case{"[main]\n[other]\nhost=x\n", "host", std::nullopt},
        Case{"[main]x\nhost=1\n", "host", "1"},           // text after "]" is ignored
        Case{"[main]]\nhost=1\n", "host", std::nullopt},  // section name "main]"
        Case{"[main\nhost=1\n", "host", std::nullopt},    // no "]": an ordinary line
        Case{"[main]\n[main\nhost=2\n", "host", "2"},
        Case{"[main]\nhost=a=b\n", "host", "a=b"},  // split at the first "="
        Case{"[main]\nhost = \"quoted \"\n", "host", "quoted "},
        Case{"[main]\nhost='it'\n", "host", "it"}, Case{"[main]\nhost=\"\"\n", "host", ""},
        Case{"[main]\nhost=\"\n", "host", "\""},  // one character is no pair
        Case{"[main]\nhost=\"mixed'\n", "host", "\"mixed'"},
        Case{"[main]\nhost=\"\"x\"\"\n", "host", "\"x\""},  // one outer pair only
        Case{"[main]\r\r\n\n\rhost=1\r", "host", "1"},      // any run of CR and LF ends a line
        Case{"\xEF\xBB\xBF[main]\nhost=bom\n", "host", "bom"},
        Case{"; [main]\n[main]\n;host=c\nhost=real\n", "host", "real"},
        Case{std::string("[main]\nhost=a\0b\n", 16), "host", std::string("a\0b", 3)},
        // A NUL ends a name, as the platform's reader takes names as C strings; quotes count
        // around what stands before a value's NUL.
        Case{"[main]\nho\0st=a\n"s, "ho", "a"}, Case{"[main]\nhost\0 x =a\n"s, "host", "a"},
        Case{"[main]\nhost \0x=a\n"s, "host", std::nullopt},
        Case{"[main]\n\"host\"\0x=a\n"s, "host", std::nullopt},
        Case{"[ma\0x]\nhost=a\n"s, "host", std::nullopt}, Case{"[main\0x]\nhost=a\n"s, "host", "a"},
        Case{"[main]\nhost=\"a\"\0b\n"s, "host", "a"},
        Case{"[main]\nhost=\"a\0b\"\n"s, "host", "\"a\0b\""s},
        Case{"\xFF\xFE[\x80]\n\x01=\x02\n[main]\nhost=\xC3\xA9\n", "host", "\xC3\xA9"},
        Case{"", "host", std::nullopt}, Case{"[", "host", std::nullopt},
        Case{"]=[\n[]\n=\n", "", std::nullopt}));

// Here nullopt stands for bytes without a UTF-16 mark, and U"" for a mark with nothing after it.
struct Utf16Case {
  std::string bytes;
  std::optional<std::u32string> text;
};

class Utf16Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Test, DecodesOnlyAFileWithAByteOrderMark) {
  EXPECT_EQ(DecodeUtf16Text(GetParam().bytes), GetParam().text);
}

// The bytes 3D D8 00 DE are the little-endian units D83D and DE00, a surrogate pair: 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without its partner becomes U+FFFD and the unit
// after it is still decoded. The lengths are explicit because the bytes hold NULs; the length of 5
// leaves half a unit at the end, which is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Test,
    ::testing::Values(Utf16Case{std::string("\xFF\xFE[\0m\0]\0", 8), U"[m]"},  // LE
                      Utf16Case{std::string("\xFE\xFF\0[\0m\0]", 8), U"[m]"},  // BE
                      Utf16Case{std::string("\xFF\xFE\xE9\0"
                                            "x",
                                            5),
                                U"\u00E9"},  // odd byte
                      Utf16Case{std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), U"\U0001F600"},
                      Utf16Case{std::string("\xFF\xFE\x00\xD8"
                                            "a\0",
                                            6),
                                U"\uFFFDa"},
                      Utf16Case{"\xFF\xFE", U""}, Utf16Case{"[main]", std::nullopt},
                      Utf16Case{"\xEF\xBB\xBF[main]", std::nullopt}, Utf16Case{"", std::nullopt}));

// Both sides of the limit are tried: 3000 characters are cut to 2047, and exactly 2047 come back
// whole.
TEST(ProfileTextTest, EndsAtTheFirstNulAndKeeps2047Characters) {
  EXPECT_EQ(ProfileText(std::string_view("a\0b", 3)), "a");
  EXPECT_EQ(ProfileText(std::string(3000, 'x')), std::string(2047, 'x'));
  EXPECT_EQ(ProfileText(std::string(2047, 'y')), std::string(2047, 'y'));
  EXPECT_EQ(ProfileText(""), "");
}

// The names of the first [main]'s keys with the lines they stand on, whatever ends the lines.
TEST(IniKeyNamesTest, NamesTheKeysOfTheFirstMainSectionWithTheirLines) {
  const struct {
    const char* text;
    std::vector<std::pair<std::string, int>> keys;
  } cases[] = {
      {"[main]\nhost=a\nalertInterval=1\n", {{"host", 2}, {"alertInterval", 3}}},
      {"[main]\r\n\r\n host = a\r\n;host=b\r\n", {{"host", 3}, {";host", 4}}},
      {"\xEF\xBB\xBF[main]\rhost=a\r\rkey\n", {{"host", 2}, {"key", 4}}},  // lone CRs
      {"[other]\nhost=a\n[MAIN]\n\nhost=b\n[main]\nhost=c\n", {{"host", 5}}},
      {"host=a\n", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> found;
    for (const KeyLine& key : IniLayout(c.text, "main").keys) {
      found.emplace_back(key.name, key.line);
    }
    EXPECT_EQ(found, c.keys) << c.text;
  }
}

TEST(IniTextTest, AnyBytesGiveAValueFromWithinOneLineOfTheText) {
  std::string text;
  // 7919 is odd, so any 256 consecutive values of i give each byte value once, NUL, CR, LF, quotes
  // and brackets included. The text is the same on every run, so a failure can be repeated.
  for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 7919) % 256);
  // The step of 97 gives 43 starting points, each with a different first byte.
  for (std::size_t cut = 0; cut < text.size(); cut += 97) {
    const std::string_view rest = std::string_view(text).substr(cut);
    const std::string withKey = "[main]\nhost=" + std::string(rest);
    // With the key in place a value must be found whatever bytes follow; a CR or LF right after
    // the "=" just makes it empty.
    ASSERT_TRUE(FindIniValue(withKey, "main", "host").has_value());
    for (const std::string_view input : {rest, std::string_view(withKey)}) {
      const auto value = FindIniValue(input, "main", "host");
      // Only the bare bytes may lack a value; the text with the key was asserted above.
      if (!value) continue;
      // The bounds are compared as pointers, so a view into a copy or a temporary would fail even
      // with the right characters. An empty value has to point into the input too.
      EXPECT_GE(value->data(), input.data());
      EXPECT_LE(value->data() + value->size(), input.data() + input.size());
      EXPECT_EQ(value->find_first_of("\r\n"), std::string_view::npos);
    }
  }
}

}  // namespace
}  // namespace lw::os::linux_os
