// A kernel pseudo-terminal pair in raw mode: the bench drives the master (the
// far end of the line); the side under test opens the slave by its path.
#pragma once

#include <string>

namespace bench {

class PtyPair {
 public:
  PtyPair() = default;
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  ~PtyPair();

  // Opens a pair; false (with `error`) on failure.
  bool Open(std::string& error);

  int master() const { return master_; }
  // The bench keeps a slave descriptor open so that the pair survives the side
  // under test closing its own.
  int slave() const { return slave_; }
  const std::string& slavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace bench
