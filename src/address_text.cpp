/*
 * Turns a numeric address into text. IPv4 bytes are joined with dots; IPv6 bytes are first paired
 * into eight 16-bit groups, then searched for the zero run to shorten, then written in
 * hexadecimal.
 */
#include "address_text.h"

namespace lw {

namespace {

std::string Ipv6Text(const os::Ipv6Destination& destination) {
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) {
    groups[i] =
        (static_cast<unsigned>(destination.address[2 * i]) << 8) | destination.address[2 * i + 1];
  }
  int runStart = -1;
  int runLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    // Strictly greater, so a later run of equal length does not replace the first.
    if (end - i > runLength) {
      runStart = i;
      runLength = end - i;
    }
    i = end;
  }
  if (runLength < 2) runStart = -1;

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      text += "::";
      // The loop's own ++i takes the last step past the run.
      i += runLength - 1;
      continue;
    }
    // After "::" the text already ends in a colon, and a further one would be wrong.
    if (!text.empty() && text.back() != ':') text += ':';
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (groups[i] >> shift) & 0xF;
      // The last digit is exempt, so a zero group outside the run still gives "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      text += kDigits[digit];
    }
  }
  if (destination.zone != 0) text += "%" + std::to_string(destination.zone);
  return text;
}

}  // namespace

std::string AddressText(const os::NumericAddress& address) {
  if (address.version == 6) return Ipv6Text(address.ipv6);
  return std::to_string(address.ipv4[0]) + "." + std::to_string(address.ipv4[1]) + "." +
         std::to_string(address.ipv4[2]) + "." + std::to_string(address.ipv4[3]);
}

}  // namespace lw
