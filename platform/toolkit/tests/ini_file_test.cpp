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
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "toolkit/tests/temp_folder.h"

namespace toolkit {
namespace {

using namespace std::string_literals;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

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
  const std::string before =
      "; settings\r\n[Other]\r\nPort=COM9\r\n\r\n[ComPort1]\r\nPort=COM1\r\n; keep me\r\nBaudRate=9600\r\n[Tail]\r\nx=1";
  WriteFile(dir / "real.ini", before);
  ::chmod((dir / "real.ini").c_str(), 0640);
  std::filesystem::create_symlink("real.ini", dir / "link.ini");

  TIniFile ini(dir / "link.ini");
  ini.WriteString("comport1", "Port", "COM3");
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
  WriteFile(dir / "readonly.ini", "[S]\nk=old\n");
  ::chmod((dir / "readonly.ini").c_str(), 0444);
  ::mkfifo((dir / "fifo.ini").c_str(), 0644);

  for (const char* name : {"folder.ini", "readonly.ini", "fifo.ini", "missing/a.ini"}) {
    TIniFile ini(dir / name);
    EXPECT_THROW(ini.WriteString("S", "k", "new"), std::system_error) << name;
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
  EXPECT_THROW(ini.WriteString("S", "k", "line\nbreak"), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir / "ok.ini"));
}

TEST(IniFile, HostileFilesReadWithoutHarmAndStayUnchanged) {
  TempFolder dir;
  std::string garbage;
  for (unsigned i = 0; i < 300000; ++i) garbage += static_cast<char>((i * 7919u) % 256);
  const struct {
    const char* what;
    std::string content;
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
    EXPECT_EQ(ini.ReadInteger("S", "k", 5), c.expected == "1"s ? 1 : 5) << c.what;
    EXPECT_EQ(ReadFile(path), c.content) << c.what;
  }
  ::mkfifo((dir / "fifo.ini").c_str(), 0644);
  EXPECT_EQ(TIniFile(dir / "fifo.ini").ReadString("S", "k", "dflt"), "dflt") << "a FIFO neither blocks nor reads";
}

// A child saves in a loop and reports each finished save on a pipe; it is
// killed after a varying number of saves, at varying points of the next one.
// Each time the file must hold one whole version, never a torn one.
TEST(IniFile, KilledWhileSavingLeavesOneWholeVersion) {
  TempFolder dir;
  const std::string path = dir / "kill.ini";
  const std::string filler(256 * 1024, 'f');
  const std::string values[] = {"first", "second-" + std::string(4000, 's')};
  TIniFile ini(path);
  ini.WriteString("Big", "data", filler);
  ini.WriteString("S", "k", values[0]);
  const std::set<std::string> versions = {"[Big]\ndata=" + filler + "\n[S]\nk=" + values[0] + "\n",
                                          "[Big]\ndata=" + filler + "\n[S]\nk=" + values[1] + "\n"};
  ASSERT_EQ(versions.count(ReadFile(path)), 1u);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
        if (::write(pipeFds[1], "x", 1) != 1) ::_exit(1);
      }
    }
    ::close(pipeFds[1]);
    char byte;
    for (int saves = 0; saves < round % 4; ++saves) ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
    // Jitter so the kill lands at different points of the save under way.
    for (int i = 0; i < (round % 5) * 50; ++i) ::sched_yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child saved until it was killed";
    ASSERT_EQ(versions.count(ReadFile(path)), 1u) << "round " << round;
  }
}

}  // namespace
}  // namespace toolkit
