// Ends in std::terminate, as an error thrown out of a function that may throw none would: the
// lean build's handler must say so and abort. An argument "what" throws a standard error with
// that text; none throws no error at all and calls std::terminate itself.
#include <exception>
#include <stdexcept>
#include <string>

namespace {

[[gnu::noinline]] void Raise(const char* what) {
  throw std::runtime_error(what);
}

// No error may leave here: the run-time calls std::terminate.
void Guarded(const char* what) noexcept {
  Raise(what);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) Guarded(argv[1]);
  std::terminate();
}
