// The error classes of the monitor. Every error the program raises derives from Exception.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace lw {

class Exception : public std::exception {
 public:
  // Records the code address that raised the error, for the report of an error that ends
  // the program.
  [[gnu::noinline]] explicit Exception(std::string message);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  const void* RaiseAddress() const noexcept { return raiseAddress_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 protected:
  Exception(std::string message, const void* raiseAddress);

 private:
  std::string message_;
  const void* raiseAddress_;
};

// A failed open, write or close of a file; carries the system's error code.
class EInOutError : public Exception {
 public:
  [[gnu::noinline]] explicit EInOutError(std::uint32_t errorCode);
  std::uint32_t ErrorCode() const noexcept { return errorCode_; }
  const char* ClassName() const noexcept override { return "EInOutError"; }

 private:
  std::uint32_t errorCode_;
};

// A setting that the watchdog cannot run with.
class ESettingsError : public Exception {
 public:
  [[gnu::noinline]] explicit ESettingsError(std::string message);
  const char* ClassName() const noexcept override { return "ESettingsError"; }
};

// The message that the log shows for a system error code of a file call.
std::string IoErrorMessage(std::uint32_t errorCode);

}  // namespace lw
