/*
 * Builds the error objects and their texts; each public constructor passes its own return address
 * to the protected one, which stores it beside the message.
 */
#include "errors.h"

#include <utility>

namespace lw {

// Taken in the delegated constructor, the address would point into this one instead of the raising
// code.
Exception::Exception(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

Exception::Exception(std::string message, const void* raiseAddress)
    : message_(std::move(message)), raiseAddress_(raiseAddress) {}

EInOutError::EInOutError(std::uint32_t errorCode)
    : Exception(IoErrorMessage(errorCode), __builtin_return_address(0)), errorCode_(errorCode) {}

ESettingsError::ESettingsError(std::string message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

std::string IoErrorMessage(std::uint32_t errorCode) {
  switch (errorCode) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    // An unlisted code keeps its number: 13 gives "I/O error 13".
    default:
      return "I/O error " + std::to_string(errorCode);
  }
}

}  // namespace lw
