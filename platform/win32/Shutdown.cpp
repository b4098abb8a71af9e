#include "platform/win32/Shutdown.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Shell.h"

namespace {
thread_local DWORD g_lastError = 0;
}  // namespace

namespace {
// The system's own values for the current process and its token: nothing is opened,
// so nothing needs closing.
HANDLE const CurrentProcess = reinterpret_cast<HANDLE>(-1);
HANDLE const CurrentProcessToken = reinterpret_cast<HANDLE>(-4);
constexpr LUID ShutdownPrivilege{19, 0};
constexpr DWORD InvalidHandle = 6;  // ERROR_INVALID_HANDLE
}  // namespace

HANDLE GetCurrentProcess() { return CurrentProcess; }

// Nothing here grants the right to shut down ahead of the request: the shutdown command
// is allowed or refused when it runs. So the token is the process's own, the one
// privilege the program asks for is known, and enabling it changes nothing.
BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
  if (!token || process != CurrentProcess) {
    g_lastError = InvalidHandle;
    return FALSE_;
  }
  *token = CurrentProcessToken;
  return TRUE_;
}

BOOL LookupPrivilegeValueA(const char*, const char* name, LUID* luid) {
  if (!luid || !name || std::strcmp(name, "SeShutdownPrivilege") != 0) {
    g_lastError = ERROR_NO_SUCH_PRIVILEGE;
    return FALSE_;
  }
  *luid = ShutdownPrivilege;
  return TRUE_;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL, TOKEN_PRIVILEGES*, DWORD, TOKEN_PRIVILEGES* previous,
                           DWORD* returnLength) {
  if (token != CurrentProcessToken) {
    g_lastError = InvalidHandle;
    return FALSE_;
  }
  // No privilege changed, so the previous state lists none.
  if (previous) previous->PrivilegeCount = 0;
  if (returnLength) *returnLength = sizeof(DWORD);
  g_lastError = 0;
  return TRUE_;
}

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD error) { g_lastError = error; }

BOOL ExitWindowsEx(UINT, DWORD) {
  const char* configured = std::getenv("TARNOVA_SHUTDOWN_COMMAND");
  std::string command = configured && *configured ? configured : "systemctl poweroff";
  std::istringstream words(command);
  std::vector<std::string> args;
  std::string program, word;
  words >> program;
  while (words >> word) args.push_back(word);
  if (program.empty()) return FALSE_;
  return SpawnWait(program, args) == 0 ? TRUE_ : FALSE_;
}
