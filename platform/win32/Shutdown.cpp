#include "platform/win32/Shutdown.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Shell.h"
#include "platform/win32/Threads.h"

namespace {
thread_local DWORD g_lastError = 0;
}  // namespace

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(-1); }

// The token is a plain handle object, so that the caller's CloseHandle frees it.
BOOL OpenProcessToken(HANDLE, DWORD, HANDLE* token) {
  if (!token) return FALSE_;
  *token = CreateMutexA(nullptr, 0, nullptr);
  return *token != nullptr ? TRUE_ : FALSE_;
}

BOOL LookupPrivilegeValueA(const char*, const char*, LUID* luid) {
  if (luid) *luid = LUID{19, 0};
  return TRUE_;
}

BOOL AdjustTokenPrivileges(HANDLE, BOOL, TOKEN_PRIVILEGES*, DWORD, TOKEN_PRIVILEGES*, DWORD* returnLength) {
  if (returnLength) *returnLength = 0;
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
