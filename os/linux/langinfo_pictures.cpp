// Linux only: turns strftime formats into date pictures and time items.
#include "langinfo_pictures.h"

#include <algorithm>

namespace lw::os::linux_os {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One conversion of a strftime format: "%", an optional flag, an optional modifier "E" or "O",
// a character. The modifiers ask for the locale's era or alternative digits, which the log does
// not render: %Od reads as %d, %Ey as %y.
struct Conversion {
  char flag = 0;
  char name = 0;
  std::size_t end = 0;  // the index after it
};

std::optional<Conversion> ConversionAt(std::string_view format, std::size_t i) {
  std::size_t k = i + 1;
  Conversion conversion;
  if (k < format.size() && (format[k] == '-' || format[k] == '_' || format[k] == '0')) {
    conversion.flag = format[k++];
  }
  if (k < format.size() && (format[k] == 'E' || format[k] == 'O')) ++k;
  if (k >= format.size()) return std::nullopt;
  conversion.name = format[k];
  conversion.end = k + 1;
  return conversion;
}

std::optional<std::string_view> DatePictureOf(const Conversion& c) {
  if (c.flag == '-') {
    if (c.name == 'd') return "d";
    if (c.name == 'm') return "m";
    return std::nullopt;
  }
  if (c.flag != 0) return std::nullopt;
  switch (c.name) {
    case 'd':
      return "dd";
    case 'e':
      return "d";
    case 'm':
      return "mm";
    case 'y':
      return "yy";
    case 'Y':
      return "yyyy";
    case 'b':
    case 'h':
      return "mmm";
    case 'B':
      return "mmmm";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    case 'D':
      return "mm/dd/yy";
    case 'F':
      return "yyyy-mm-dd";
    case '%':
      return "%";
    default:
      return std::nullopt;
  }
}

// Appends a literal character, of one byte or more, so that the picture shows it as it stands.
// A character of several bytes goes between quotes whole, so that none of its bytes can be taken
// for a specifier (in GB18030 or Shift_JIS a later byte may be an ASCII letter).
void AppendLiteral(std::string& picture, std::string_view character, bool& inQuote) {
  const char c = character.front();
  if (character.size() > 1 || IsLetter(c)) {
    if (!inQuote) picture += '\'';
    inQuote = true;
    picture += character;
    return;
  }
  if (inQuote) picture += '\'';
  inQuote = false;
  if (c == '\'') {
    picture += "\"'\"";
  } else if (c == '"') {
    picture += "'\"'";
  } else {
    picture += c;
  }
}

std::string ExpandTimeFormat(std::string_view timeFormat, std::string_view amPmFormat,
                             bool localeHasMarkers) {
  std::string expanded;
  for (std::size_t i = 0; i < timeFormat.size(); ++i) {
    if (timeFormat[i] != '%' || i + 1 == timeFormat.size()) {
      expanded += timeFormat[i];
      continue;
    }
    const char name = timeFormat[++i];
    if (name == 'r') {
      // A locale without a 12-hour format but with markers (gd_GB) shows what the C library
      // shows, the POSIX %r; without markers as well, the 24-hour clock.
      if (!amPmFormat.empty()) {
        expanded += amPmFormat;
      } else {
        expanded += localeHasMarkers ? "%I:%M:%S %p" : "%H:%M:%S";
      }
    } else if (name == 'T') {
      expanded += "%H:%M:%S";
    } else if (name == 'R') {
      expanded += "%H:%M";
    } else {
      expanded += '%';
      expanded += name;
    }
  }
  return expanded;
}

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size());
}

std::optional<std::string> DatePictureFromFormat(std::string_view dateFormat,
                                                 const CharacterLength& characterLength) {
  std::string picture;
  bool inQuote = false;
  for (std::size_t i = 0; i < dateFormat.size();) {
    if (dateFormat[i] != '%') {
      const std::size_t length = std::max<std::size_t>(1, characterLength(dateFormat.substr(i)));
      AppendLiteral(picture, dateFormat.substr(i, length), inQuote);
      i += length;
      continue;
    }
    const std::optional<Conversion> conversion = ConversionAt(dateFormat, i);
    if (!conversion) return std::nullopt;
    // The century directly followed by the two-digit year is the four-digit year (my_MM's
    // %OC%Oy); the century alone has no counterpart.
    if (conversion->name == 'C' && conversion->flag == 0 && conversion->end < dateFormat.size() &&
        dateFormat[conversion->end] == '%') {
      const std::optional<Conversion> year = ConversionAt(dateFormat, conversion->end);
      if (year && year->name == 'y' && year->flag == 0) {
        if (inQuote) picture += '\'';
        inQuote = false;
        picture += "yyyy";
        i = year->end;
        continue;
      }
    }
    const std::optional<std::string_view> piece = DatePictureOf(*conversion);
    if (!piece) return std::nullopt;
    if (inQuote) picture += '\'';
    inQuote = false;
    picture += *piece;
    i = conversion->end;
  }
  if (inQuote) picture += '\'';
  return picture;
}

std::optional<char> DateSeparatorFromFormat(std::string_view dateFormat,
                                            const CharacterLength& characterLength) {
  for (std::size_t i = 0; i < dateFormat.size();) {
    if (dateFormat[i] != '%') {
      ++i;
      continue;
    }
    const std::optional<Conversion> conversion = ConversionAt(dateFormat, i);
    if (!conversion) return std::nullopt;
    i = conversion->end;
    if (i < dateFormat.size()) {
      const char next = dateFormat[i];
      if (!IsLetter(next) && !IsDigit(next) && next != ' ' && next != '%') {
        // A separator of several bytes fails the request, as a longer one does.
        if (characterLength(dateFormat.substr(i)) != 1) return std::nullopt;
        return next;
      }
    }
  }
  return std::nullopt;
}

std::optional<HourStyle> HourStyleFromFormat(std::string_view timeFormat,
                                             std::string_view amPmFormat,
                                             const CharacterLength& characterLength,
                                             bool localeHasMarkers) {
  const std::string format = ExpandTimeFormat(timeFormat, amPmFormat, localeHasMarkers);
  bool markerSeen = false;
  for (std::size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const std::optional<Conversion> conversion = ConversionAt(format, i);
    if (!conversion) return std::nullopt;
    i = conversion->end;
    const char name = conversion->name;
    if (name == 'p' || name == 'P') markerSeen = true;
    if (name != 'H' && name != 'k' && name != 'I' && name != 'l') continue;

    HourStyle style;
    style.twentyFourHour = name == 'H' || name == 'k';
    const bool padsWithZero = name == 'H' || name == 'I';
    style.leadingZero = conversion->flag == '0' || (padsWithZero && conversion->flag == 0);
    style.markerBeforeTime = markerSeen;
    // Only a character of one byte can be the separator; with another, the request fails.
    if (i < format.size() && characterLength(std::string_view(format).substr(i)) == 1) {
      style.separator = format[i];
    }
    return style;
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
