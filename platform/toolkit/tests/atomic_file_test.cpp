/*
 * Checks which files beside the target a call to ReplaceFileContent deletes and which it spares.
 * The folder is seeded with one abandoned temporary file, one under lock and several near misses,
 * and after each replace the complete listing is compared, so a file wrongly removed and a file
 * wrongly left both fail.
 */
#include "toolkit/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "toolkit/tests/temp_folder.h"

namespace toolkit {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Temporary files of writers killed before their rename are removed by the
// next replace of the same file; one a live writer holds, and anything not
// named as ours, stays.
TEST(AtomicFile, TheNextReplaceRemovesOnlyLeftoversNoWriterHolds) {
  TempFolder dir;
  const std::string path = dir / "a.ini";
  WriteFile(path, "old");
  const std::string leftover = "a.ini.save-0123456789abcdef";
  const std::string held = "a.ini.save-fedcba9876543210";
  // Each name misses the pattern in one way: capital hex digits, too few digits, one digit too
  // many, another target's name, an extra leading letter, a different suffix.
  const std::set<std::string> notOurs = {"a.ini.save-0123456789ABCDEF", "a.ini.save-0123", "a.ini.save-0123456789abcdef0",
                                         "b.ini.save-0123456789abcdef", "xa.ini.save-0123456789abcdef", "a.ini.tmp-1-0"};
  for (const auto& name : notOurs) WriteFile(dir / name, "x");
  WriteFile(dir / leftover, "half a sa");
  WriteFile(dir / held, "being writ");
  // Carries a fully matching name but is a folder, and must survive both replaces.
  std::filesystem::create_directory(dir / "a.ini.save-1111111111111111");
  const int holder = ::open((dir / held).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // An flock lock belongs to the open file description, so it also conflicts with a separate open
  // in this same process; no second process is needed to play the live writer.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  ReplaceFileContent(path, "new");
  EXPECT_EQ(ReadFile(path), "new");
  std::set<std::string> expected = notOurs;
  expected.insert({"a.ini", held, "a.ini.save-1111111111111111"});
  EXPECT_EQ(EntriesOf(dir.path()), expected);

  ::close(holder);  // its writer died
  // Closing the only descriptor released the lock, so the file spared a moment ago is now a
  // leftover.
  ReplaceFileContent(path, "newer");
  expected.erase(held);
  EXPECT_EQ(EntriesOf(dir.path()), expected);
  EXPECT_EQ(ReadFile(dir / "b.ini.save-0123456789abcdef"), "x");
}

}  // namespace
}  // namespace toolkit
