// Linux, with the C++ run-time linked in: the handler std::terminate calls, which stands in for
// the run-time's own so that its demangler (about 37 KB) is not linked. It never runs while the
// program keeps its rule that every error is caught and reported; should one escape where none
// may, it says so on standard error, with what the error says of itself, and aborts.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

namespace {

void Say(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void Terminate() noexcept {
  Say("lapsewarden: an error escaped where none may, so the program aborts");
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      Say(": ");
      Say(error.what());
    } catch (...) {
    }
  }
  Say("\n");
  std::abort();
}

}  // namespace

// The run-time's installed handler: defined here, the run-time's definition, which names its
// verbose handler, is not taken from its archive.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = Terminate;
}  // namespace __cxxabiv1
