// Linux only: turns strftime formats into date pictures and time items.
#include "langinfo_pictures.h"

namespace lw::os::linux_os {

namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One conversion of a strftime format: "%", an optional flag, a character.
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

// Appends a literal character so that the picture shows it as it stands.
void AppendLiteral(std::string& picture, char c, bool& inQuote) {
  if (IsLetter(c)) {
    if (!inQuote) picture += '\'';
    inQuote = true;
    picture += c;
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

std::string ExpandTimeFormat(std::string_view timeFormat, std::string_view amPmFormat) {
  std::string expanded;
  for (std::size_t i = 0; i < timeFormat.size(); ++i) {
    if (timeFormat[i] != '%' || i + 1 == timeFormat.size()) {
      expanded += timeFormat[i];
      continue;
    }
    const char name = timeFormat[++i];
    if (name == 'r') {
      expanded += amPmFormat;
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

std::optional<std::string> DatePictureFromFormat(std::string_view dateFormat) {
  std::string picture;
  bool inQuote = false;
  for (std::size_t i = 0; i < dateFormat.size();) {
    if (dateFormat[i] != '%') {
      AppendLiteral(picture, dateFormat[i], inQuote);
      ++i;
      continue;
    }
    const std::optional<Conversion> conversion = ConversionAt(dateFormat, i);
    if (!conversion) return std::nullopt;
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

std::optional<char> DateSeparatorFromFormat(std::string_view dateFormat) {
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
      if (!IsLetter(next) && !IsDigit(next) && next != ' ' && next != '%') return next;
    }
  }
  return std::nullopt;
}

std::optional<HourStyle> HourStyleFromFormat(std::string_view timeFormat,
                                             std::string_view amPmFormat) {
  const std::string format = ExpandTimeFormat(timeFormat, amPmFormat);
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
    if (i < format.size()) style.separator = format[i];
    return style;
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
