#include "proc_stats.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {
namespace {

// The number after `key` in a /proc status file, or -1.
long StatusField(const std::string& path, const char* key) {
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return -1;
  long value = -1;
  char line[256];
  const std::size_t keyLength = std::strlen(key);
  for (int lines = 0; lines < 200 && std::fgets(line, sizeof line, file) != nullptr; ++lines) {
    if (std::strncmp(line, key, keyLength) == 0) {
      value = std::strtol(line + keyLength, nullptr, 10);
      break;
    }
  }
  std::fclose(file);
  return value;
}

}  // namespace

long PeakRssKb() { return StatusField("/proc/self/status", "VmHWM:"); }

std::int64_t ChildCpuNs(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (tasks == nullptr) return -1;
  std::int64_t total = 0;
  for (int entries = 0; entries < 10000; ++entries) {
    const dirent* entry = readdir(tasks);
    if (entry == nullptr) break;
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // The first figure of schedstat is the thread's time on a CPU, in ns
    // (stat's user and system times count whole clock ticks).
    FILE* file = std::fopen((folder + "/" + entry->d_name + "/schedstat").c_str(), "re");
    if (file == nullptr) continue;
    long long runNs = 0;
    if (std::fscanf(file, "%lld", &runNs) == 1) total += runNs;
    std::fclose(file);
  }
  closedir(tasks);
  return total;
}

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

long VoluntarySwitches(pid_t excludeTid) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  long total = 0;
  for (int entries = 0; entries < 10000; ++entries) {
    const dirent* entry = readdir(tasks);
    if (entry == nullptr) break;
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    if (std::atol(entry->d_name) == excludeTid) continue;
    const long switches =
        StatusField(std::string("/proc/self/task/") + entry->d_name + "/status", "voluntary_ctxt_switches:");
    // A thread that ended between readdir and open counts nothing.
    if (switches > 0) total += switches;
  }
  closedir(tasks);
  return total;
}

}  // namespace bench
