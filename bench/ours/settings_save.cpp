/*
 * Measures how long three ports take to save their settings, set against a plain durable replace
 * of the same bytes. SettingsSave first saves once untimed to get the reference bytes, then times
 * both ways in each round and reports the medians, their ratio and the CPU time. Both ways write
 * into one scratch folder, which is removed when the function returns, on success or failure.
 * Before anything is reported, the saved files are compared with the reference bytes.
 */
#include "ours/settings_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "harness/clock.h"
#include "harness/stats.h"
#include "serial/com_error.h"
#include "serial/com_port.h"

namespace bench {
namespace {

using serial::TComPort;

class ScratchFolder {
 public:
  ScratchFolder() {
    // Beside the build, on the disk the settings would live on (not a tmpfs).
    std::string pattern = std::filesystem::current_path().string() + "/settings-bench-XXXXXX";
    // mkdtemp fills in the X letters in place, so the path is known only after the call; on
    // failure path_ stays empty, which SettingsSave checks.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code form reports a file system error instead of throwing it, which a destructor
    // must not do.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The least a durable whole-file replace takes: a new file written and
// flushed, renamed over the old one, and the folder flushed.
bool PlainReplace(const std::string& folder, const std::string& path, const std::string& bytes) {
  // In the same folder as the target, since rename cannot cross file systems.
  const std::string temp = path + ".plain";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The data is flushed before the rename, so that the new name does not point at content that has
  // yet to reach the disk.
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  // close stands first in the expression so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ok = ::fsync(dir) == 0 && ok;
    ::close(dir);
  }
  return ok;
}

}  // namespace

int SettingsSave(const Options& options) {
  ScratchFolder folder;
  if (folder.path().empty()) return Fail("cannot make a scratch folder");
  // The tester's three channels: each port saves its line settings into its own file.
  std::vector<std::unique_ptr<TComPort>> ports;
  std::vector<std::string> files, plainFiles;
  for (int n = 1; n <= 3; ++n) {
    auto port = std::make_unique<TComPort>(nullptr);
    port->SetName("ComPort" + std::to_string(n));
    port->SetPort("COM" + std::to_string(n));
    ports.push_back(std::move(port));
    files.push_back(folder.path() + "/comport" + std::to_string(n) + ".ini");
    plainFiles.push_back(folder.path() + "/plain" + std::to_string(n) + ".ini");
  }
  ports[1]->SetBaudRate(serial::br115200);
  ports[2]->SetBaudRate(serial::brCustom);
  ports[2]->SetCustomBaudRate(31250);

  std::vector<std::string> bytes;
  try {
    for (size_t i = 0; i < ports.size(); ++i) ports[i]->SaveSettings(serial::ssIniFile, files[i]);
  } catch (const serial::EComPort& error) {
    return Fail(std::string("EComPort: ") + error.what());
  }
  for (const auto& file : files) bytes.push_back(ReadAll(file));

  auto save = [&] {
    for (size_t i = 0; i < ports.size(); ++i) ports[i]->SaveSettings(serial::ssIniFile, files[i]);
    return true;
  };
  auto plain = [&] {
    for (size_t i = 0; i < files.size(); ++i)
      if (!PlainReplace(folder.path(), plainFiles[i], bytes[i])) return false;
    return true;
  };

  // Interleaved, the order alternating, so that a busy spell hits both alike.
  std::vector<double> saves, plains;
  std::int64_t saveCpuNs = 0, plainCpuNs = 0;
  const Deadline limit(90);
  try {
    for (int i = 0; i < options.warmup + options.count && !limit.Passed(); ++i) {
      for (int k = 0; k < 2; ++k) {
        // Round 0 runs ours and then plain, round 1 plain and then ours: i + k is even for 0 + 0
        // and for 1 + 1.
        const bool ours = (i + k) % 2 == 0;
        const Stamp start = StampNow();
        if (!(ours ? save() : plain())) return Fail("the plain replace failed");
        const Stamp end = StampNow();
        // Warmup rounds do the full work but leave no figures.
        if (i < options.warmup) continue;
        (ours ? saves : plains).push_back(NsToUs(end.ns - start.ns));
        (ours ? saveCpuNs : plainCpuNs) += end.cpuNs - start.cpuNs;
      }
    }
  } catch (const serial::EComPort& error) {
    return Fail(std::string("EComPort: ") + error.what());
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (ReadAll(files[i]) != bytes[i]) return Fail("a save changed its file's bytes");
  // If the limit passes during the warmup both lists are empty, and the figures below divide by a
  // median and by a count.
  if (saves.empty() || plains.empty()) return Fail("no round finished");

  const double saveUs = Percentile(saves, 0.5), plainUs = Percentile(plains, 0.5);
  EmitSamples(saves);
  EmitValue("save_us", saveUs);
  EmitValue("plain_us", plainUs);
  EmitValue("ratio", saveUs / plainUs);
  EmitCpuPerThousand(saveCpuNs, saves.size());
  // Nanoseconds over 1e6 are milliseconds, and a thousand rounds bring that to 1e3: 3,000,000 ns
  // over 10 rounds gives 300 ms per thousand.
  EmitValue("plain_cpu_ms_per_k", static_cast<double>(plainCpuNs) / 1e3 / static_cast<double>(plains.size()));
  return 0;
}

}  // namespace bench
