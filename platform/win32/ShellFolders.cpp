#include "platform/win32/ShellFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/Environment.h"

namespace {

// The first absolute folder of a colon-separated list, else the fallback.
std::string FirstOfList(const char* variable, const char* fallback) {
  std::string list = EnvText(variable);
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(at, end - at);
    // Relative and empty entries are skipped: "share::/usr/share:/opt" gives "/usr/share".
    if (!entry.empty() && entry[0] == '/') return WithoutFinalSlash(entry);
    at = end + 1;
  }
  return fallback;
}

// A folder of all users serves only those who may put entries in it.
bool Usable(const std::string& folder) {
  struct stat st;
  // Adding an entry takes both write and search permission on the folder; access judges by the
  // real user id.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool SHGetSpecialFolderPathA(void*, std::string& path, int csidl, BOOL) {
  std::string found;
  switch (csidl) {
    case CSIDL_PROGRAM_FILES: {
      std::string chosen = EnvText("TARNOVA_PROGRAM_FILES");
      if (!chosen.empty())
        found = WithoutFinalSlash(chosen);
      else
        found = ::geteuid() == 0 ? "/opt" : HomeFolder() + "/.local/opt";
      break;
    }
    case CSIDL_COMMON_PROGRAMS:
      found = FirstOfList("XDG_DATA_DIRS", "/usr/local/share") + "/applications";
      if (!Usable(found)) return false;
      break;
    case CSIDL_PROGRAMS:
      found = UserBaseFolder("XDG_DATA_HOME", ".local/share") + "/applications";
      break;
    case CSIDL_COMMON_STARTUP:
      found = FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg") + "/autostart";
      if (!Usable(found)) return false;
      break;
    case CSIDL_STARTUP:
      found = UserBaseFolder("XDG_CONFIG_HOME", ".config") + "/autostart";
      break;
    default:
      return false;
  }
  path = found;
  return true;
}
