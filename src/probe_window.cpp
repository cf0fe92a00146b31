#include "probe_window.h"

#include <algorithm>

namespace lw {

std::vector<std::uint32_t> ProbeWindow::InOrder() const {
  std::vector<std::uint32_t> held;
  held.reserve(count_);
  const std::size_t oldest = count_ == slots_.size() ? next_ : 0;
  for (std::size_t i = 0; i < count_; ++i) held.push_back(slots_[(oldest + i) % slots_.size()]);
  return held;
}

void ProbeWindow::Resize(std::size_t size) {
  if (size == slots_.size()) return;
  std::vector<std::uint32_t> held = InOrder();
  if (held.size() > size) held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(size));
  *this = ProbeWindow();
  slots_.assign(size, 0);
  for (const std::uint32_t probe : held) {
    Add(probe == kUnanswered ? std::nullopt : std::optional<std::uint32_t>(probe), size);
  }
}

void ProbeWindow::Add(std::optional<std::uint32_t> roundTripMicroseconds, std::size_t size) {
  Resize(size);
  if (slots_.empty()) return;
  // Nothing: an unanswered probe. (The loop hands an answer whose round trip was not measured
  // in as 0 µs: the loss is right, and the average errs low, never into an alarm.)
  const std::uint32_t probe =
      roundTripMicroseconds ? std::min(*roundTripMicroseconds, kUnanswered - 1) : kUnanswered;
  if (count_ == slots_.size()) {
    const std::uint32_t dropped = slots_[next_];
    if (dropped == kUnanswered) {
      --unanswered_;
    } else {
      sumMicroseconds_ -= dropped;
    }
  } else {
    ++count_;
  }
  slots_[next_] = probe;
  next_ = (next_ + 1) % slots_.size();
  if (probe == kUnanswered) {
    ++unanswered_;
  } else {
    sumMicroseconds_ += probe;
  }
}

std::optional<std::uint64_t> ProbeWindow::AverageMicroseconds() const {
  const std::size_t answered = count_ - unanswered_;
  if (answered == 0) return std::nullopt;
  return sumMicroseconds_ / answered;
}

}  // namespace lw
