// Compares a received byte stream with the pattern that was sent. A byte that
// differs is told apart from a byte lost or a byte added by looking a few
// bytes ahead for where the stream picks up again; offsets are those of the
// sent stream (an added byte is reported at the offset it came before).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace porttest {

struct StreamFaults {
  std::uint64_t missing = 0;
  std::uint64_t wrong = 0;
  std::uint64_t extra = 0;
  std::optional<std::uint64_t> firstMissing;
  std::optional<std::uint64_t> firstWrong;
  std::optional<std::uint64_t> firstExtra;
  bool Clean() const { return missing == 0 && wrong == 0 && extra == 0; }
};

class StreamChecker {
 public:
  StreamChecker(std::uint64_t seed, std::uint8_t mask) : seed_(seed), mask_(mask) {}

  void Feed(const std::uint8_t* data, std::size_t count);
  // Settles the bytes still held for look-ahead; whatever of `sent` never
  // came is missing.
  void Finish(std::uint64_t sent);

  std::uint64_t Received() const { return received_; }
  const StreamFaults& Faults() const { return faults_; }

  // How far a lost or added run is looked for, and how many bytes after it
  // must match for the stream to count as picked up again.
  static constexpr std::size_t kMaxShift = 16;
  static constexpr std::size_t kConfirm = 8;

 private:
  void Settle(std::optional<std::uint64_t> sent);
  bool Resync(std::optional<std::uint64_t> sent);
  std::uint8_t Expected(std::uint64_t offset) const;
  bool PendingMatches(std::size_t from, std::uint64_t offset, std::size_t count) const;
  void CountMissing(std::uint64_t count);
  void CountWrong();
  void CountExtra(std::uint64_t count);

  std::uint64_t seed_;
  std::uint8_t mask_;
  std::uint64_t next_ = 0;  // offset in the sent stream the next byte should have
  std::uint64_t received_ = 0;
  std::deque<std::uint8_t> pending_;
  StreamFaults faults_;
};

}  // namespace porttest
