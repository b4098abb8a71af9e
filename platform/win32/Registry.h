#pragma once

// The Win32 registry over hive files in the registry editor's text export form
// ("Windows Registry Editor Version 5.00"), so a person can read and edit them.
//
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/tarnova/user.reg (default ~/.config/...)
//   HKEY_LOCAL_MACHINE  /etc/tarnova/machine.reg as root, else
//                       $XDG_DATA_HOME/tarnova/machine.reg (default ~/.local/share/...)
//   HKEY_USERS          one subkey per user hive: the current user's, under the login
//                       name, and with TARNOVA_REGISTRY_DIR every users/NAME.reg there
//
// TARNOVA_REGISTRY_DIR, when set, holds every hive: user.reg, machine.reg, users/.
// Key paths are separated by backslashes (a slash is taken as one too); key and value
// names are compared without regard to the case of a to z. Every change rewrites its
// hive whole: a temporary file in the same folder, flushed, then renamed over the old.
// A hive changed on disk by another process is read again before the next operation.
// A damaged hive reads as empty, with one warning on standard error; it is kept beside
// the new one as NAME.damaged-YYYYMMDD-HHMMSS when first written over. A hive that
// cannot be read (permissions, an I/O error, no regular file) is said once and left
// alone for the run: it reads as empty and nothing is written over it. A hive that
// cannot be written is said once, with its path and the system's reason.

#include <cstdint>
#include <string>

#include "platform/win32/Types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

// For its lifetime, no other program changes the hives: a read, a change and a write
// made under it are as one, so that a list read and then written back whole (the
// recent configurations) loses none of the entries another program wrote meanwhile.
// Every call holds them for its own time; holds nest.
class RegistryHold {
 public:
  RegistryHold();
  ~RegistryHold();
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
};

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003u});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_KEY_DELETED = 1018;

// Opens an existing key; subKey null or empty opens hKey itself again.
LONG RegOpenKeyA(HKEY hKey, const char* subKey, PHKEY result);
// Opens a key, creating it and every missing level above it.
LONG RegCreateKeyA(HKEY hKey, const char* subKey, PHKEY result);
LONG RegCloseKey(HKEY hKey);
// With data null, gives the type and size only. A buffer too small gives
// ERROR_MORE_DATA and the size needed. A null or empty name is the key's default value.
LONG RegQueryValueExA(HKEY hKey, const char* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegSetValueExA(HKEY hKey, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValueA(HKEY hKey, const char* valueName);
// Deletes a key that has no subkeys (a key with subkeys is refused, as on Windows NT).
LONG RegDeleteKeyA(HKEY hKey, const char* subKey);
// The name of the subkey at index, subkeys in alphabetical order without regard to case.
LONG RegEnumKeyA(HKEY hKey, DWORD index, char* name, DWORD nameSize);
// The name of the value at index, values in the order they were first written; type,
// data and dataSize may be null, as RegQueryValueExA takes them.
LONG RegEnumValueA(HKEY hKey, DWORD index, char* name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize);

// The file that holds a root key's hive (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE).
std::string RegHivePath(HKEY root);
