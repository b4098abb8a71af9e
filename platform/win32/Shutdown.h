#pragma once

// Shutting the computer down. This platform grants no privilege ahead of the request:
// the process token is the process's own pseudo-handle (closing it does nothing), the
// shutdown privilege is known and enabling it changes nothing; a wrong handle or an
// unknown privilege fails. The shutdown itself runs the command in
// TARNOVA_SHUTDOWN_COMMAND (words separated by blanks, no command interpreter),
// "systemctl poweroff" when it is unset.

#include "platform/win32/Types.h"

constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_FORCE = 0x00000004;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;

struct LUID {
  DWORD LowPart = 0;
  LONG HighPart = 0;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes = 0;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount = 0;
  LUID_AND_ATTRIBUTES Privileges[1];
};

HANDLE GetCurrentProcess();
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL LookupPrivilegeValueA(const char* system, const char* name, LUID* luid);
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD length,
                           TOKEN_PRIVILEGES* previous, DWORD* returnLength);
DWORD GetLastError();
void SetLastError(DWORD error);
// TRUE when the shutdown command ran and reported success.
BOOL ExitWindowsEx(UINT flags, DWORD reason);
