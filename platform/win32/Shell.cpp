#include "platform/win32/Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// With errors, the program's standard error goes into a pipe whose read end it gives.
pid_t Start(const std::string& program, const std::vector<std::string>& args, int* errors = nullptr) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int ends[2] = {-1, -1};
  if (errors && pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errors) posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (errors) close(ends[1]);
  if (error != 0) {
    if (errors) close(ends[0]);
    errno = error;
    return -1;
  }
  if (errors) *errors = ends[0];
  return pid;
}

// Waits for the tool while it writes on its standard error: its first line is kept for
// the report, and all it writes goes on to ours, as it did before it was watched. A
// program the tool started may keep the pipe open after the tool ended (a viewer that
// xdg-open left running), so the tool's end is looked for while the pipe is read.
// abandon, when given, is asked between reads: when it holds, the tool is sent SIGTERM
// and no longer waited for (the program is asked to end), end.abandoned then set.
void Follow(pid_t pid, int errors, ShellEnd& end, const std::function<bool()>& abandon = {}) {
  bool firstLineDone = false;
  auto consume = [&](const char* bytes, ssize_t n) {
    ssize_t written = write(STDERR_FILENO, bytes, static_cast<size_t>(n));
    (void)written;
    for (ssize_t i = 0; i < n && !firstLineDone; ++i) {
      if (bytes[i] == '\n')
        firstLineDone = true;
      else if (end.message.size() < 500)
        end.message += bytes[i];
    }
  };
  char buffer[4096];
  bool reading = true;
  int status = 0;
  for (;;) {
    if (reading) {
      pollfd p{errors, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        ssize_t n = read(errors, buffer, sizeof buffer);
        if (n > 0)
          consume(buffer, n);
        else if (n == 0 || errno != EINTR)
          reading = false;
      }
    }
    pid_t w = waitpid(pid, &status, reading || abandon ? WNOHANG : 0);
    if (w == pid) break;
    if (abandon && abandon()) {
      kill(pid, SIGTERM);
      close(errors);
      end.abandoned = true;
      return;
    }
    if (w == 0 && !reading) {
      pollfd none{-1, 0, 0};
      poll(&none, 1, 100);
    }
    if (w < 0 && errno != EINTR) {
      status = 0;
      break;
    }
  }
  // What it wrote just before it ended.
  fcntl(errors, F_SETFL, fcntl(errors, F_GETFL) | O_NONBLOCK);
  for (ssize_t n; reading && (n = read(errors, buffer, sizeof buffer)) > 0;) consume(buffer, n);
  close(errors);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

thread_local ShellFailure g_failure;

std::mutex g_endMutex;
std::function<void(const ShellEnd&)> g_endHandler;

// Starts the tool of verb on file: SE_ERR_FNF, SE_ERR_NOASSOC (the failure kept), or
// a result above 32 with the pid and the read end of its standard error.
int StartVerb(const char* verb, const char* file, pid_t& pid, int& errors) {
  std::string v = verb ? verb : "open";
  if (!file || !*file) return SE_ERR_FNF;
  struct stat st;
  if (stat(file, &st) != 0) return SE_ERR_FNF;
  // "--" keeps a file name that begins with a dash from being read as an option by lp;
  // xdg-open takes exactly one argument.
  std::vector<std::string> args;
  if (v == "print") args.push_back("--");
  args.push_back(file);
  std::string tool = ShellToolFor(v);
  pid = Start(tool, args, &errors);
  if (pid < 0) {
    g_failure = {tool, errno};
    return SE_ERR_NOASSOC;
  }
  return 42;
}

}  // namespace

std::string ShellToolFor(const std::string& verb) {
  if (verb == "print") return EnvOr("TARNOVA_PRINT_COMMAND", "lp");
  return EnvOr("TARNOVA_OPEN_COMMAND", "xdg-open");
}

ShellFailure LastShellFailure() { return g_failure; }

bool SpawnNoWait(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = Start(program, args);
  if (pid < 0) return false;
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

int SpawnWait(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = Start(program, args);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ShellExecuteA(void*, const char* verb, const char* file, const char*, const char*, int) {
  pid_t pid = -1;
  int errors = -1;
  int result = StartVerb(verb, file, pid, errors);
  if (result <= 32) return result;
  ShellEnd end{ShellToolFor(verb ? verb : "open"), file, 0, 0, {}};
  std::thread([pid, errors, end]() mutable {
    Follow(pid, errors, end);
    if (!end.Failed()) return;
    std::function<void(const ShellEnd&)> handler;
    {
      std::lock_guard<std::mutex> lock(g_endMutex);
      handler = g_endHandler;
    }
    if (handler) handler(end);
  }).detach();
  return result;
}

void SetShellEndHandler(std::function<void(const ShellEnd&)> handler) {
  std::lock_guard<std::mutex> lock(g_endMutex);
  g_endHandler = std::move(handler);
}

int ShellExecuteWait(const char* verb, const char* file, ShellEnd& end, const std::function<bool()>& abandon) {
  pid_t pid = -1;
  int errors = -1;
  end = ShellEnd{ShellToolFor(verb ? verb : "open"), file ? file : "", 0, 0, {}, false};
  int result = StartVerb(verb, file, pid, errors);
  if (result > 32) Follow(pid, errors, end, abandon);
  return result;
}
