// Date and time pictures with arbitrary locale items and moments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/date_time_format.h"

namespace {

// Takes a length-prefixed piece of the input.
std::string Piece(std::string_view& input) {
  if (input.empty()) return {};
  // The byte modulo 16 gives a length of 0 to 15: a byte of 35 asks for 3.
  const std::size_t length = static_cast<std::uint8_t>(input.front()) % 16;
  input.remove_prefix(1);
  const std::string piece(input.substr(0, length));
  // The input may end before length bytes, and removing length itself could then run past its end.
  input.remove_prefix(piece.size());
  return piece;
}

// Takes one byte as a number from 0 to modulo - 1; an input that has run out gives 0, which keeps
// the moment's fields in range.
int Number(std::string_view& input, int modulo) {
  if (input.empty()) return 0;
  const int value = static_cast<std::uint8_t>(input.front()) % modulo;
  input.remove_prefix(1);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  lw::DateTimeFormat format;
  format.dateSeparator = Piece(input);
  format.timeSeparator = Piece(input);
  format.morningMarker = Piece(input);
  format.afternoonMarker = Piece(input);
  format.monthNames[0] = Piece(input);
  format.dayNames[0] = Piece(input);
  lw::os::LocalDateTime moment;
  moment.year = 1601 + Number(input, 128) * 8;
  moment.month = 1 + Number(input, 12);
  // Not fitted to the month, so 31 February can come up.
  moment.day = 1 + Number(input, 31);
  moment.dayOfWeek = Number(input, 7);
  moment.hour = Number(input, 24);
  moment.minute = Number(input, 60);
  moment.second = Number(input, 60);
  // What is left becomes the two pictures: of 5 bytes, the date gets 2 and the time 3.
  const std::size_t half = input.size() / 2;
  format.datePicture = std::string(input.substr(0, half));
  format.timePicture = std::string(input.substr(half));

  std::string out;
  lw::AppendPicture(out, format.datePicture, format, moment);
  // Not empty, as AppendTimestamp adds to the text it is given; the 1 in the limit below is this
  // character.
  std::string stamp = "x";
  lw::AppendTimestamp(stamp, format, moment);
  if (stamp.size() > 1 + lw::kMaxTimestampLength) __builtin_trap();
  return 0;
}
