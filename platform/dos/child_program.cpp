#include "platform/dos/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/host_file_io.h"

namespace vpc {

namespace {
constexpr uint8_t kSignalBase = 128;
constexpr uint8_t kLostStatus = 255;  // the child's status could not be collected

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char* const* args, const char* directory, int reportFd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  int err = 0;
  if (chdir(directory) != 0)
    err = errno;
  else {
    execvp(args[0], args);
    err = errno;
  }
  ssize_t w = write(reportFd, &err, sizeof err);
  (void)w;
  _exit(127);
}
}  // namespace

std::vector<std::string> splitCommandTail(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

DosError runHostProgram(const std::vector<std::string>& argv, const std::string& directory, uint8_t& exitCode) {
  if (argv.empty() || argv[0].empty()) return DosError::kFileNotFound;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through a pipe that a successful exec closes.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return DosError::kInsufficientMemory;
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  pid_t pid = fork();
  if (pid < 0) return DosError::kInsufficientMemory;
  if (pid == 0) execChild(args.data(), directory.c_str(), writeEnd.get());
  writeEnd.reset();

  int childErr = 0;
  ssize_t got;
  do got = read(readEnd.get(), &childErr, sizeof childErr);
  while (got < 0 && errno == EINTR);

  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);

  if (got == ssize_t(sizeof childErr)) return DosError::kFileNotFound;
  if (done != pid)
    exitCode = kLostStatus;
  else if (WIFSIGNALED(status))
    exitCode = uint8_t(kSignalBase + WTERMSIG(status));
  else
    exitCode = uint8_t(WEXITSTATUS(status));
  return DosError::kNone;
}

}  // namespace vpc
