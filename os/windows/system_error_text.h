// Windows only: a system error code as the system words it, for the messages that name one.
#pragma once

#include <cstdint>
#include <string>

namespace lw::os::windows {

// "The system cannot find the path specified (system error 3)": the system's own text in the
// user's language, without its closing period and line end, and the code; "system error 3" alone
// where the system has no text for it.
std::string SystemErrorText(std::uint32_t error);

}  // namespace lw::os::windows
