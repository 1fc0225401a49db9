/*
 * Launches a bench program as a child process, gathers its stdout through a pipe and turns the
 * text and the exit status into a ChildResult. RunChild forks, drains the pipe with ReadAll under
 * a deadline, reaps the child and only then hands the text line by line to ParseLine. Two helpers
 * find the driver's own folder and a CPU to pin to.
 */
#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "harness/clock.h"
#include "harness/program.h"

namespace bench {
namespace {

// "sample 41.5" appends to the samples; "value intact 1" sets values["intact"] to 1, a repeated
// name keeping its last figure. Other lines, and numbers that do not parse, are skipped.
void ParseLine(const std::string& line, ChildResult& result) {
  std::istringstream in(line);
  std::string kind;
  in >> kind;
  if (kind == "sample") {
    double value = 0;
    if (in >> value) result.samples.push_back(value);
  } else if (kind == "value") {
    std::string name;
    double value = 0;
    if (in >> name >> value) result.values[name] = value;
  }
}

// Reads the child's stdout until it closes or the deadline passes.
bool ReadAll(int fd, const Deadline& limit, std::string& text) {
  char buffer[65536];
  for (int reads = 0; reads < 10'000'000; ++reads) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, limit.RemainingMs());
    // The retry asks for the remaining time afresh, so a signal does not stretch the limit.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return false;
}

}  // namespace

std::string OwnDirectory() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink gives a length and adds no terminator. A failed call leaves the text empty, which
  // ends as "." below.
  std::string text(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  const auto slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

int LastAllowedCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  for (int cpu = CPU_SETSIZE - 1; cpu > 0; --cpu) {
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  }
  return 0;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, int cpu, int limitSeconds) {
  ChildResult result;
  int pipeFds[2];
  // Close-on-exec drops both pipe ends in the started program; the copy dup2 makes as its stdout
  // does not carry the flag and stays open.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) {
    result.error = std::string("fork: ") + std::strerror(errno);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
  }
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    if (cpu >= 0) {
      // Every thread the program starts inherits the one CPU.
      cpu_set_t only;
      CPU_ZERO(&only);
      CPU_SET(cpu, &only);
      if (sched_setaffinity(0, sizeof only, &only) != 0) _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's write end has to go before reading, or the pipe would never report its end.
  close(pipeFds[1]);
  std::string text;
  const bool finished = ReadAll(pipeFds[0], Deadline(limitSeconds), text);
  close(pipeFds[0]);
  // Killed first, so that waitpid does not wait on a program that overran its limit.
  if (!finished) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);

  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) ParseLine(line, result);
  if (!finished) {
    result.error = "did not finish in time";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.outcome = ChildResult::Outcome::kOk;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kUnsupported) {
    result.outcome = ChildResult::Outcome::kUnsupported;
  } else {
    result.error = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                     : "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

}  // namespace bench
