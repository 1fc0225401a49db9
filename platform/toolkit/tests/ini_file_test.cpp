/*
 * Tests TIniFile against real files in a temporary folder made afresh for each test: lookup and
 * number parsing, edits that keep the surrounding bytes, refused writes, malformed input, grouped
 * updates and saves cut short by a kill. Most checks compare the file's complete bytes rather than
 * only reading a value back, and count the folder's entries to catch temporary files left behind.
 * The update tests write between BeginUpdate and EndUpdate and look at the file once the update
 * has ended or been dropped.
 */
#include "toolkit/ini_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "toolkit/tests/folder_events.h"
#include "toolkit/tests/temp_folder.h"

namespace toolkit {
namespace {

using namespace std::string_literals;
using testing::FolderEvents;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Keeps the permission, set-id and sticky bits and masks out the file type. A failed stat is
// reported but does not stop the test; the zeroed struct then gives mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Counts files, links and subfolders of this one level, without descending.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(IniFile, WriteCreatesTheFileAndReadsBack) {
  TempFolder dir;
  TIniFile ini(dir / "a.ini");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.ini")) << "constructing touches no file";
  EXPECT_EQ(ini.ReadString("S", "k", "dflt"), "dflt");
  ini.WriteString("S", "k", "v");
  ini.WriteInteger("S", "n", -42);
  EXPECT_EQ(ReadFile(dir / "a.ini"), "[S]\nk=v\nn=-42\n");
  EXPECT_EQ(ini.ReadString("s", "K", "dflt"), "v");
  EXPECT_EQ(ini.ReadInteger("S", "N", 0), -42);
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(IniFile, ReadIntegerTakesHexAndFallsBackToTheDefault) {
  TempFolder dir;
  // Both hex forms give 1*16 + 15 = 31, and the blanks around -5 are ignored. 4294967296 is 2^32,
  // beyond int32_t, and "0x" has no digits, so both give the default. 77 is a default that no
  // entry spells out, so it can only come from the fallback.
  WriteFile(dir / "a.ini", "[S]\nhex=0x1F\ndollar=$1f\nneg= -5 \nbad=12abc\nempty=\nbare=0x\nbig=4294967296\n");
  const TIniFile ini(dir / "a.ini");
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {{"hex", 31}, {"dollar", 31}, {"neg", -5}, {"bad", 77}, {"empty", 77}, {"bare", 77}, {"big", 77}, {"missing", 77}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, 77), c.expected) << c.key;
}

TEST(IniFile, WriteKeepsEveryOtherByteModeAndLink) {
  TempFolder dir;
  // Sets several traps at once: CRLF line ends, comments, a Port key in another section too, and a
  // last line without a line end.
  const std::string before =
      "; settings\r\n[Other]\r\nPort=COM9\r\n\r\n[ComPort1]\r\nPort=COM1\r\n; keep me\r\nBaudRate=9600\r\n[Tail]\r\nx=1";
  WriteFile(dir / "real.ini", before);
  ::chmod((dir / "real.ini").c_str(), 0640);
  std::filesystem::create_symlink("real.ini", dir / "link.ini");

  // Opened through the link on purpose: renaming a new file over the link's own path would turn it
  // into a regular file and leave real.ini stale.
  TIniFile ini(dir / "link.ini");
  ini.WriteString("comport1", "Port", "COM3");
  // Parity is new, so it goes after the last entry of its section, before [Tail], and takes the
  // file's CRLF ending.
  ini.WriteString("ComPort1", "Parity", "Even");

  EXPECT_EQ(ReadFile(dir / "real.ini"),
            "; settings\r\n[Other]\r\nPort=COM9\r\n\r\n[ComPort1]\r\nPort=COM3\r\n; keep me\r\nBaudRate=9600\r\n"
            "Parity=Even\r\n[Tail]\r\nx=1");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
  EXPECT_EQ(ModeOf(dir / "real.ini"), 0640u);
}

TEST(IniFile, UnwritableTargetsRaiseAndChangeNothing) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "folder.ini");
  // Renaming over a file needs write permission on the folder, not on the file, so a replace by
  // rename would succeed here unless the file's own mode is respected.
  WriteFile(dir / "readonly.ini", "[S]\nk=old\n");
  ::chmod((dir / "readonly.ini").c_str(), 0444);
  ::mkfifo((dir / "fifo.ini").c_str(), 0644);

  for (const char* name : {"folder.ini", "readonly.ini", "fifo.ini", "missing/a.ini"}) {
    TIniFile ini(dir / name);
    EXPECT_THROW(ini.WriteString("S", "k", "new"), std::system_error) << name;
    // The s suffix makes this a comparison of text; two plain literals would compare as pointers.
    EXPECT_EQ(ini.ReadString("S", "k", "dflt"), name == "readonly.ini"s ? "old" : "dflt") << name;
  }
  EXPECT_EQ(ReadFile(dir / "readonly.ini"), "[S]\nk=old\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // Too large to rewrite in memory (sparse, so cheap to make).
  WriteFile(dir / "huge.ini", "[S]\n");
  std::filesystem::resize_file(dir / "huge.ini", 65u << 20);
  EXPECT_THROW(TIniFile(dir / "huge.ini").WriteString("S", "k", "v"), std::system_error);
  EXPECT_EQ(std::filesystem::file_size(dir / "huge.ini"), 65u << 20);
  EXPECT_EQ(EntriesIn(dir.path()), 4u) << "no temporary file is left behind";

  EXPECT_THROW(TIniFile("").WriteString("S", "k", "v"), std::system_error);
  TIniFile ini(dir / "ok.ini");
  // A line break would split the value into a second line of the file. It is refused as a bad
  // argument, a different exception from the file errors above, before any file is created.
  EXPECT_THROW(ini.WriteString("S", "k", "line\nbreak"), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir / "ok.ini"));
}

TEST(IniFile, HostileFilesReadWithoutHarmAndStayUnchanged) {
  TempFolder dir;
  std::string garbage;
  // 7919 is odd, so every run of 256 steps yields each byte value exactly once, NUL, line breaks
  // and brackets included.
  for (unsigned i = 0; i < 300000; ++i) garbage += static_cast<char>((i * 7919u) % 256);
  const struct {
    const char* what;
    std::string content;
    // With duplicates the first match wins: k=1 beats both K=2 in the same section and k=3 in the
    // later [S]. In the NUL case the default is expected although a clean [S] with k=y follows.
    const char* expected;  // of S/k, default "dflt"
  } cases[] = {
      {"binary garbage", garbage, "dflt"},
      {"garbage before the section", garbage + "\n[S]\nk=found", "found"},
      {"line over 64 KiB", "[S]\n" + std::string(100000, 'a') + "\nk=v", "v"},
      {"NUL bytes", "[S]\0\nk\0=x\n[S]\nk=y\n"s, "dflt"},
      {"duplicates", "[s]\nk=1\nK=2\n[S]\nk=3\n", "1"},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "h.ini";
    WriteFile(path, c.content);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "dflt"), c.expected) << c.what;
    // Only the duplicates case holds a number; "found" and "v" do not parse, so they give the
    // default 5.
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), c.expected == "1"s ? 1 : 5) << c.what;
    EXPECT_EQ(ReadFile(path), c.content) << c.what;
  }
  ::mkfifo((dir / "fifo.ini").c_str(), 0644);
  EXPECT_EQ(TIniFile(dir / "fifo.ini").ReadString("S", "k", "dflt"), "dflt") << "a FIFO neither blocks nor reads";
}

TEST(IniFile, AnUpdateReadsTheFileOnceAndReplacesItOnce) {
  TempFolder dir;
  const std::string path = dir / "u.ini";
  const std::string before = "; kept\r\n[S]\r\nk=old\r\n\r\n[T]\r\nx=1\r\n";
  WriteFile(path, before);
  // The watch starts after the file is seeded, so the events of that first write are not counted.
  FolderEvents events(dir.path());
  TIniFile ini(path);
  ini.BeginUpdate();
  EXPECT_EQ(ini.ReadString("s", "K", "d"), "old");
  for (int i = 0; i < 30; ++i) ini.WriteInteger("S", "n" + std::to_string(i), i);
  ini.WriteString("s", "K", "new");
  ini.WriteString("U", "k", "added");
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "new") << "reads see what was written";
  EXPECT_EQ(ini.ReadInteger("S", "n29", 0), 29);
  EXPECT_EQ(ReadFile(path), before) << "nothing reaches the file before the end";
  ini.EndUpdate();
  EXPECT_FALSE(ini.Updating());
  EXPECT_EQ(events.Count("u.ini", IN_OPEN), 1);
  // A rename onto the file shows up as IN_MOVED_TO under the final name, so one such event means
  // one replacement for all 32 writes.
  EXPECT_EQ(events.Count("u.ini", IN_MOVED_TO), 1);
  std::string keys;
  for (int i = 0; i < 30; ++i) keys += "n" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  // The replaced entry stays in its place but takes the spelling of the last write, K. New keys go
  // before the blank line that closes [S], and the unknown section U is appended at the end.
  EXPECT_EQ(ReadFile(path), "; kept\r\n[S]\r\nK=new\r\n" + keys + "\r\n[T]\r\nx=1\r\n[U]\r\nk=added\r\n");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  events.Clear();
  ini.BeginUpdate();
  EXPECT_EQ(ini.ReadString("U", "k", "d"), "added");
  ini.EndUpdate();
  EXPECT_EQ(events.Count("u.ini", IN_OPEN), 1);
  EXPECT_EQ(events.Count("u.ini", IN_MOVED_TO), 0) << "an update that writes nothing leaves the file alone";
  EXPECT_THROW({ ini.BeginUpdate(); ini.BeginUpdate(); }, std::logic_error);
}

TEST(IniFile, AnUpdateThatFailsOrIsDroppedLeavesTheFileAsItWas) {
  const std::string before = "[S]\nk=old\n; note\n";
  const struct {
    const char* what;
    std::function<void(TIniFile&, const TempFolder&)> during;  // after two writes
    // When false, EndUpdate is not called at all and the destructor drops the update.
    bool endThrows;
    const char* folderAfter;  // where the file is then
  } cases[] = {
      {"dropped without its end", [](TIniFile&, const TempFolder&) {}, false, "inner"},
      {"a refused write on the way",
       [](TIniFile& ini, const TempFolder&) { EXPECT_THROW(ini.WriteString("S", "b", "a\nb"), std::invalid_argument); },
       false, "inner"},
      {"the file made read-only meanwhile",
       [](TIniFile&, const TempFolder& dir) { ::chmod((dir / "inner/f.ini").c_str(), 0444); }, true, "inner"},
      {"the folder moved away meanwhile",
       [](TIniFile&, const TempFolder& dir) { std::filesystem::rename(dir / "inner", dir / "moved"); }, true, "moved"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "inner");
    WriteFile(dir / "inner/f.ini", before);
    {
      // Lives in a block of its own so that its destructor has run before the file is examined.
      TIniFile ini(dir / "inner/f.ini");
      ini.BeginUpdate();
      ini.WriteString("S", "k", "new");
      ini.WriteString("S", "other", "1");
      c.during(ini, dir);
      if (c.endThrows) {
        EXPECT_THROW(ini.EndUpdate(), std::system_error) << c.what;
        // The update is over even though storing it failed; the written values are not kept for
        // another try.
        EXPECT_FALSE(ini.Updating()) << c.what;
      }
    }
    const std::string folder = dir / c.folderAfter;
    EXPECT_EQ(ReadFile(folder + "/f.ini"), before) << c.what;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.what << ": no temporary file is left behind";
  }
}

TEST(IniFile, AnUpdateOfAFileThatCannotBeReadReadsAsBeforeAndWritesNothing) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "folder.ini");
  ::mkfifo((dir / "fifo.ini").c_str(), 0644);
  WriteFile(dir / "huge.ini", "[S]\nk=v\n");
  std::filesystem::resize_file(dir / "huge.ini", 65u << 20);  // too large to hold (sparse, so cheap)
  for (const char* name : {"folder.ini", "fifo.ini", "huge.ini"}) {
    TIniFile ini(dir / name);
    ini.BeginUpdate();
    // The oversized file can still be searched for a value, though it is too large to be
    // rewritten.
    EXPECT_EQ(ini.ReadString("S", "k", "dflt"), name == "huge.ini"s ? "v" : "dflt") << name;
    EXPECT_THROW(ini.WriteString("S", "k", "new"), std::system_error) << name;
    // The refusal must repeat: a first failed write may not leave behind a copy that a second one
    // could go into.
    EXPECT_THROW(ini.WriteString("S", "j", "new"), std::system_error) << name;
    // No write was accepted, so there is nothing to store and nothing to fail.
    EXPECT_NO_THROW(ini.EndUpdate()) << name;
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "huge.ini"), 65u << 20);
  EXPECT_EQ(EntriesIn(dir.path()), 3u);
}

// A child saves in a loop and reports each finished save on a pipe; it is
// killed after a varying number of saves, at varying points of the next one.
// Each time the file must hold one whole version, never a torn one.
TEST(IniFile, KilledWhileSavingLeavesOneWholeVersion) {
  TempFolder dir;
  const std::string path = dir / "kill.ini";
  // 256 KiB of ballast makes each save take longer, so that a kill is more likely to land inside
  // one.
  const std::string filler(256 * 1024, 'f');
  // The lengths differ widely, 5 and 4007 bytes, so a truncated or mixed file matches neither
  // version.
  const std::string values[] = {"first", "second-" + std::string(4000, 's')};
  TIniFile ini(path);
  ini.WriteString("Big", "data", filler);
  ini.WriteString("S", "k", values[0]);
  const std::set<std::string> versions = {"[Big]\ndata=" + filler + "\n[S]\nk=" + values[0] + "\n",
                                          "[Big]\ndata=" + filler + "\n[S]\nk=" + values[1] + "\n"};
  ASSERT_EQ(versions.count(ReadFile(path)), 1u);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Rounds vary the saves awaited (round % 4) and the yields before the kill (round % 5, times
  // 50). As 4 and 5 share no factor, 40 rounds go through all 20 combinations twice. The deadline
  // ends the loop early on a slow machine.
  for (int round = 0; round < 40 && std::chrono::steady_clock::now() < deadline; ++round) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      TIniFile writer(path);
      for (unsigned i = 0;; ++i) {
        writer.WriteString("S", "k", values[i % 2]);
        // _exit leaves without running the destructors and exit handlers the child inherited from
        // the parent.
        if (::write(pipeFds[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(pipeFds[1]);
    char byte;
    // Each byte stands for one finished save. The parent has closed its own copy of the write end,
    // so if the child dies early the read returns 0 and the assertion fails instead of blocking
    // forever.
    for (int saves = 0; saves < round % 4; ++saves) ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
    // Jitter so the kill lands at different points of the save under way.
    for (int i = 0; i < (round % 5) * 50; ++i) ::sched_yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child saved until it was killed";
    ASSERT_EQ(versions.count(ReadFile(path)), 1u) << "round " << round;
    // The limit of two holds in every round, so leftovers of successive kills must not pile up.
    ASSERT_LE(EntriesIn(dir.path()), 2u) << "at most the killed save's temporary file, round " << round;
  }
  ini.WriteString("S", "k", values[0]);
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "the next save removes what a killed one left";
}

}  // namespace
}  // namespace toolkit
