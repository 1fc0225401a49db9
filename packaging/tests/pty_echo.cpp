// Runs a program with the path of a fresh pseudo-terminal as its last
// argument and echoes everything the program writes there, like a loopback
// plug on a serial port. Exits with the program's status; kills it after
// 30 s.
//   pty_echo hello_port        (runs: hello_port /dev/pts/N)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pty_echo PROGRAM [ARGS...]\n");
    return 2;
  }
  int master = -1;
  int slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 2;
  }
  // Held open here (not in the child) so the master never sees a hang-up
  // between the program's opening and closing.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  std::vector<char*> args(argv + 1, argv + argc);
  args.push_back(name);
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execvp(args[0], args.data());
    std::perror("execvp");
    _exit(127);
  }
  if (child < 0) {
    std::perror("fork");
    return 2;
  }

  // Echoes until the program ends (its pidfd turns readable) or the deadline.
  // By number: glibc 2.36 declares pidfd_open without C linkage for C++.
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p[2] = {{master, POLLIN, 0}, {exited, POLLIN, 0}};
    if (left.count() <= 0 || poll(p, 2, static_cast<int>(left.count())) == 0) {
      std::fprintf(stderr, "pty_echo: %s still running after 30 s\n", args[0]);
      kill(child, SIGKILL);
      break;
    }
    if (p[0].revents & POLLIN) {
      char buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0 && write(master, buf, static_cast<size_t>(n)) != n) std::perror("write");
    } else if (p[1].revents & POLLIN) {
      break;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
