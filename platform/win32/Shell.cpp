#include "platform/win32/Shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

pid_t Start(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

thread_local ShellFailure g_failure;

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
  if (!SpawnNoWait(tool, args)) {
    g_failure = {tool, errno};
    return SE_ERR_NOASSOC;
  }
  return 42;
}
