#include "platform/dos/child_program.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/host/unique_fd.h"

namespace vpc {

namespace {
constexpr uint8_t kSignalBase = 128;
// Laid out like a normal exit with status 255, so exitCodeOf needs no special case for it.
constexpr int kLostStatus = 255 << 8;  // the child's status could not be collected
// Without a pollable process descriptor a wait looks this often.
constexpr std::chrono::milliseconds kWaitStep{20};

// What the child finds of the door's environment: where programs are, who and where the user
// is, language and time zone. Nothing else of the door's (or its board's) settings.
constexpr const char* kPassedEnvironment[] = {"PATH", "HOME",     "USER",        "LOGNAME", "LANG",
                                              "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "TZ",      "TMPDIR"};
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  for (const char* name : kPassedEnvironment)
    if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  if (!getenv("PATH")) env.push_back(std::string("PATH=") + kDefaultPath);
  return env;
}

// The program file a name stands for, as the shell finds it: a name with a slash as it is, any
// other in the PATH's directories. Found before fork, so that the child only calls execve.
std::string programFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string dirs = path ? path : kDefaultPath;
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st {};
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return {};
}

// In the child between fork and exec: only async-signal-safe calls. Every signal gets its
// default disposition and none is blocked; descriptors other than 0, 1 and 2 are all
// close-on-exec, so the program gets only those.
[[noreturn]] void execChild(const char* file, char* const* args, char* const* env, const char* directory,
                            const ChildStdio& io, int reportFd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);  // SIGKILL and SIGSTOP refuse: fine
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (io.newSession) setsid();
  int err = 0;
  const int wanted[3] = {io.in, io.out, io.err};
  for (int target = 0; target < 3 && err == 0; ++target)
    if (wanted[target] >= 0 && dup2(wanted[target], target) < 0) err = errno;
  if (err == 0 && chdir(directory) != 0) err = errno;
#ifdef SYS_close_range
  // Whatever the door itself inherited unmarked (from its board) stays behind too: marked, not
  // closed, so that the exec report still goes out on failure.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
#endif
  if (err == 0) {
    execve(file, args, env);
    err = errno;
  }
  ssize_t w = write(reportFd, &err, sizeof err);
  (void)w;
  _exit(127);
}

int collect(pid_t pid) {
  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);
  return done == pid ? status : kLostStatus;
}
}  // namespace

std::vector<std::string> splitCommandTail(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // The moved-from word is cleared before it is filled again. Runs of blanks give no empty
      // words: " -r  A.ZIP" gives "-r" and "A.ZIP".
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

uint8_t exitCodeOf(int status) {
  // SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return uint8_t(kSignalBase + WTERMSIG(status));
  if (WIFEXITED(status)) return uint8_t(WEXITSTATUS(status));
  return uint8_t(kLostStatus >> 8);
}

DosError startHostProgram(const std::vector<std::string>& argv, const std::string& directory, const ChildStdio& stdio,
                          pid_t& pid) {
  if (argv.empty() || argv[0].empty()) return DosError::kFileNotFound;
  const std::string file = programFile(argv[0]);
  if (file.empty()) return DosError::kFileNotFound;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> environment = childEnvironment();
  std::vector<char*> env;
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  // The child reports a failed exec through a pipe that a successful exec closes.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return DosError::kInsufficientMemory;
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  pid_t child = fork();
  if (child < 0) return DosError::kInsufficientMemory;
  if (child == 0) execChild(file.c_str(), args.data(), env.data(), directory.c_str(), stdio, writeEnd.get());
  writeEnd.reset();

  int childErr = 0;
  ssize_t got;
  do got = read(readEnd.get(), &childErr, sizeof childErr);
  while (got < 0 && errno == EINTR);
  if (got == ssize_t(sizeof childErr)) {
    collect(child);
    return DosError::kFileNotFound;
  }
  pid = child;
  return DosError::kNone;
}

std::optional<int> pollHostProgram(pid_t pid) {
  int status = 0;
  pid_t done;
  do done = waitpid(pid, &status, WNOHANG);
  while (done < 0 && errno == EINTR);
  if (done == 0) return std::nullopt;
  return done == pid ? status : kLostStatus;
}

std::optional<int> waitHostProgram(pid_t pid, ChildDeadline deadline) {
  if (!deadline) return collect(pid);
  UniqueFd pidFd(pidFdOpen(pid));
  for (;;) {
    // Looked at before the clock, so a child that has ended yields its status even when the
    // deadline has passed.
    if (auto status = pollHostProgram(pid)) return status;
    auto now = std::chrono::steady_clock::now();
    if (now >= *deadline) return std::nullopt;
    // The cast rounds down; with 0.4 ms left it would give 0 and the loop would spin until the
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now) + std::chrono::milliseconds(1);
    if (pidFd.valid()) {
      pollfd p{pidFd.get(), POLLIN, 0};
      // Capped at a minute to fit poll's int; the loop simply goes round again.
      poll(&p, 1, int(std::min<int64_t>(left.count(), 60000)));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, kWaitStep));
    }
  }
}

int stopHostProgram(pid_t pid, std::chrono::milliseconds gap) {
  for (int sig : {SIGHUP, SIGTERM}) {
    kill(pid, sig);
    // Returns as soon as the child ends. With the default gap SIGKILL follows after about 4
    // seconds.
    if (auto status = waitHostProgram(pid, std::chrono::steady_clock::now() + gap)) return *status;
  }
  kill(pid, SIGKILL);
  return collect(pid);
}

DosError runHostProgram(const std::vector<std::string>& argv, const std::string& directory, uint8_t& exitCode,
                        ChildDeadline deadline) {
  pid_t pid = -1;
  if (DosError e = startHostProgram(argv, directory, ChildStdio{}, pid); e != DosError::kNone) return e;
  std::optional<int> status = waitHostProgram(pid, deadline);
  // No status means the deadline passed.
  exitCode = exitCodeOf(status ? *status : stopHostProgram(pid));
  return DosError::kNone;
}

int pidFdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace vpc
