// The most recent probes of a watch, answered or not, and their loss and average round trip:
// what tells a failing link from a dead one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lw {

class ProbeWindow {
 public:
  // One more probe: its round trip when it was answered. size is how many the window keeps;
  // a new size keeps the most recent of those it holds.
  void Add(std::optional<std::uint32_t> roundTripMicroseconds, std::size_t size);
  // Keeps at most size of the most recent probes.
  void Resize(std::size_t size);

  std::size_t Count() const { return count_; }
  std::size_t Size() const { return slots_.size(); }
  bool Full() const { return !slots_.empty() && count_ == slots_.size(); }
  std::size_t Unanswered() const { return unanswered_; }
  // The average round trip of the answered probes, in microseconds; nothing when none was.
  std::optional<std::uint64_t> AverageMicroseconds() const;

  bool operator==(const ProbeWindow&) const = default;

 private:
  static constexpr std::uint32_t kUnanswered = UINT32_MAX;
  std::vector<std::uint32_t> slots_;  // a ring: the oldest at next_ once it is full
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t unanswered_ = 0;
  std::uint64_t sumMicroseconds_ = 0;

  // The probes held, oldest first.
  std::vector<std::uint32_t> InOrder() const;
};

}  // namespace lw
