// Linux only: INI texts from a settings file read once into memory.
#include "linux_settings_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>

#include "file_trust.h"
#include "ini_text.h"
#include "real_path.h"
#include "unique_fd.h"

namespace lw::os::linux_os {

namespace {

// What reading the settings file gave: its content, or why a file that is there could not be
// read; neither when there is no file at that path.
struct FileContent {
  std::optional<std::string> content;
  std::optional<std::string> problem = std::nullopt;
  std::optional<std::string> distrust = std::nullopt;
};

std::string ErrnoText(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case ELOOP:
      return "too many symbolic links";
    default:
      return std::string("error ") + std::to_string(error) + " (" + strerror(error) + ")";
  }
}

// A file this program wrote and reads back: whose it may be and how large.
struct ReadBack {
  uid_t user;
  std::size_t maxBytes;
};

// The whole content of a regular file, or why it cannot be had. One read back is judged on the
// descriptor it is read from, so that nothing put in its place between the judgement and the
// read is read, and no more of it than maxBytes and one byte, so that one that grew (or a huge
// sparse one) costs no memory.
FileContent ReadRegularFile(const std::string& path, const std::optional<ReadBack>& back) {
  // O_NONBLOCK so that a FIFO of that name cannot hold up the start.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  UniqueFd file(open(path.c_str(), back ? kFlags | O_NOFOLLOW : kFlags));
  if (back && !file.valid() && errno == ELOOP) {
    // A link at the name: followed only where it is this user's or the directory owner's,
    // whom the way's judgement allows only as this user or root.
    if (!MayFollowLink(path, back->user)) return {{}, {}, "is another user's link"};
    file = UniqueFd(open(path.c_str(), kFlags));
  }
  if (!file.valid()) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};  // no file there: not a problem
    return {std::nullopt, ErrnoText(error)};
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return {std::nullopt, ErrnoText(errno)};
  if (back) {
    if (auto distrust = DistrustOfOpenedFile(path, status, back->user, back->maxBytes)) {
      return {{}, {}, std::move(distrust)};
    }
  } else if (S_ISDIR(status.st_mode)) {
    return {std::nullopt, "it is a directory"};
  } else if (!S_ISREG(status.st_mode)) {
    return {std::nullopt, "it is not a regular file"};
  }

  // Read straight into the text, with room for the size the file says and one byte more, so
  // that the end is seen without growing it: no buffer on the stack, whose pages would stay.
  std::string content((back ? back->maxBytes : static_cast<std::size_t>(status.st_size)) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == content.size()) {
      if (back) return {{}, {}, "is larger than " + std::to_string(back->maxBytes) + " bytes"};
      content.resize(content.size() * 2);  // it grew meanwhile
    }
    const ssize_t got = read(file.get(), content.data() + length, content.size() - length);
    if (got > 0) {
      length += static_cast<std::size_t>(got);
    } else if (got == 0) {
      content.resize(length);
      return {std::move(content), std::nullopt};
    } else if (errno != EINTR) {
      return {std::nullopt, ErrnoText(errno)};
    }
  }
}

// The file's text, or nothing when it could not be read: then every key is missing.
class LinuxSettingsFile final : public SettingsFile {
 public:
  explicit LinuxSettingsFile(FileContent file)
      : content_(std::move(file.content)),
        problem_(std::move(file.problem)),
        distrust_(std::move(file.distrust)) {}
  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& defaultText) override {
    std::optional<std::string_view> value;
    if (content_) value = FindIniValue(*content_, section, key);
    return ProfileText(value ? *value : std::string_view(defaultText));
  }
  bool Found() const override { return content_.has_value(); }
  std::optional<std::string> ReadProblem() const override { return problem_; }
  std::optional<std::string> Distrust() const override { return distrust_; }

 private:
  std::optional<std::string> content_;
  std::optional<std::string> problem_;
  std::optional<std::string> distrust_;
};

// The characters in the encoding of the environment's locale (LC_ALL, LC_CTYPE, LANG); one
// that it cannot represent becomes "?".
std::string InLocaleEncoding(const std::u32string& text) {
  locale_t ctype = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (ctype == static_cast<locale_t>(0)) ctype = newlocale(LC_CTYPE_MASK, "C", ctype);
  const locale_t previous = uselocale(ctype);
  std::string out;
  out.reserve(text.size());
  char bytes[MB_LEN_MAX];
  for (const char32_t c : text) {
    std::mbstate_t state{};
    const std::size_t length = wcrtomb(bytes, static_cast<wchar_t>(c), &state);
    if (length == static_cast<std::size_t>(-1)) {
      out += '?';
    } else {
      out.append(bytes, length);
    }
  }
  uselocale(previous);
  if (ctype != static_cast<locale_t>(0)) freelocale(ctype);
  return out;
}

}  // namespace

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string LinuxSettingsReader::TextAsUtf8(const std::string& text) {
  const auto ascii = [](unsigned char c) { return c < 0x80; };
  if (std::all_of(text.begin(), text.end(), ascii)) return text;  // the same in every encoding
  locale_t ctype = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (ctype == static_cast<locale_t>(0)) ctype = newlocale(LC_CTYPE_MASK, "C", ctype);
  const locale_t previous = uselocale(ctype);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::mbstate_t state{};
  bool pendingTaken = false;  // the last call gave a character's second code point
  for (std::size_t at = 0; at < text.size();) {
    wchar_t c = 0;
    const std::size_t length = mbrtowc(&c, text.data() + at, text.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      AppendUtf8(out, 0xFFFD);  // one byte the encoding cannot read, or a character cut short
      state = {};
      pendingTaken = false;
      ++at;
      continue;
    }
    AppendUtf8(out, static_cast<char32_t>(c));
    // A character that decodes to two code points (BIG5-HKSCS has some) gives its second with
    // no byte read: 0 (or -3) for a code point that is not the null character.
    const bool pending = length == static_cast<std::size_t>(-3) || (length == 0 && c != L'\0');
    if (pending && !pendingTaken) {
      pendingTaken = true;
      continue;
    }
    pendingTaken = false;
    at += length == 0 || pending ? 1 : length;
  }
  // The last character's second code point, still held by the decoder when the text ended.
  if (!pendingTaken && mbsinit(&state) == 0) {
    wchar_t c = 0;
    if (mbrtowc(&c, "", 1, &state) == 0 && c != L'\0') AppendUtf8(out, static_cast<char32_t>(c));
  }
  uselocale(previous);
  if (ctype != static_cast<locale_t>(0)) freelocale(ctype);
  return out;
}

std::string LinuxSettingsReader::RealPath(const std::string& path) {
  return linux_os::RealPath(path).value_or(path);
}

namespace {

// The file as the reader takes it: one saved as UTF-16 is read as text in the locale's encoding.
FileContent ReadSettingsFile(const std::string& path) {
  FileContent file = ReadRegularFile(path, std::nullopt);
  if (file.content) {
    if (const std::optional<std::u32string> characters = DecodeUtf16Text(*file.content)) {
      file.content = InLocaleEncoding(*characters);
    }
  }
  return file;
}

}  // namespace

std::optional<std::string> SettingsFileText(const std::string& path) {
  return ReadSettingsFile(path).content;
}

std::unique_ptr<SettingsFile> LinuxSettingsReader::Open(const std::string& path) {
  return std::make_unique<LinuxSettingsFile>(ReadSettingsFile(path));
}

std::unique_ptr<SettingsFile> LinuxSettingsReader::OpenWritten(const std::string& path,
                                                               std::size_t maxBytes) {
  const uid_t user = geteuid();
  std::optional<std::string> way = DistrustOfWay(DirectoryHolding(path), user, getegid());
  return std::make_unique<LinuxSettingsFile>(way ? FileContent{{}, {}, std::move(way)}
                                                 : ReadRegularFile(path, ReadBack{user, maxBytes}));
}

}  // namespace lw::os::linux_os
