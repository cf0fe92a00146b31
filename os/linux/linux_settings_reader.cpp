// Linux only: INI texts from a settings file read once into memory.
#include "linux_settings_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <climits>
#include <cwchar>

#include <cerrno>

#include "ini_text.h"
#include "unique_fd.h"

namespace lw::os::linux_os {

namespace {

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path) {
  // O_NONBLOCK so that a FIFO of that name cannot hold up the start.
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return std::nullopt;
  struct stat status {};
  if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

  std::string content;
  content.reserve(static_cast<std::size_t>(status.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(file.get(), chunk, sizeof chunk);
    if (got > 0) {
      content.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return content;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

// The file's text, or nothing when it could not be read: then every key is missing.
class LinuxSettingsFile final : public SettingsFile {
 public:
  explicit LinuxSettingsFile(std::optional<std::string> content) : content_(std::move(content)) {}
  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& defaultText) override {
    std::optional<std::string_view> value;
    if (content_) value = FindIniValue(*content_, section, key);
    return ProfileText(value ? *value : std::string_view(defaultText));
  }
  bool Found() const override { return content_.has_value(); }
  std::vector<std::string> KeyNames(const std::string& section) override {
    return content_ ? IniKeyNames(*content_, section) : std::vector<std::string>();
  }
  int SectionCount(const std::string& section) override {
    return content_ ? IniSectionCount(*content_, section) : 0;
  }

 private:
  std::optional<std::string> content_;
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

std::unique_ptr<SettingsFile> LinuxSettingsReader::Open(const std::string& path) {
  std::optional<std::string> content = ReadRegularFile(path);
  // A file saved as UTF-16 is read as text in the locale's encoding.
  if (content) {
    if (const std::optional<std::u32string> characters = DecodeUtf16Text(*content)) {
      content = InLocaleEncoding(*characters);
    }
  }
  return std::make_unique<LinuxSettingsFile>(std::move(content));
}

}  // namespace lw::os::linux_os
