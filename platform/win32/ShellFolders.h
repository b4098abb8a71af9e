#pragma once

// The shell's special folders, on the folders a Linux desktop has for them:
//
//   CSIDL_PROGRAM_FILES    $TARNOVA_PROGRAM_FILES when set, else /opt as root, else
//                          ~/.local/opt
//   CSIDL_COMMON_PROGRAMS  the first folder of $XDG_DATA_DIRS (default /usr/local/share)
//                          + /applications
//   CSIDL_PROGRAMS         $XDG_DATA_HOME/applications (default ~/.local/share/...)
//   CSIDL_COMMON_STARTUP   the first folder of $XDG_CONFIG_DIRS (default /etc/xdg)
//                          + /autostart
//   CSIDL_STARTUP          $XDG_CONFIG_HOME/autostart (default ~/.config/autostart)
//
// A folder of all users is given only when it exists and this user may write in it,
// as the shell of the original system gives it only to those who may use it. The
// user's own folders are given whether or not they exist yet.

#include <string>

#include "platform/win32/Types.h"

constexpr int CSIDL_PROGRAMS = 2;
constexpr int CSIDL_STARTUP = 7;
constexpr int CSIDL_COMMON_PROGRAMS = 23;
constexpr int CSIDL_COMMON_STARTUP = 24;
constexpr int CSIDL_PROGRAM_FILES = 38;

// The path of a special folder, without a final "/"; false (path untouched) when there
// is none for this user, or the value names no folder this platform knows. The window
// and the creation flag are accepted for the caller's sake and not used.
bool SHGetSpecialFolderPathA(void* window, std::string& path, int csidl, BOOL create);
