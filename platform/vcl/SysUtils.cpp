#include "platform/vcl/SysUtils.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ForceDirectories(const std::string& dir) {
  if (dir.empty()) throw Exception("Impossible de créer le répertoire");
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (IsFolder(path)) return true;
  size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0 && !ForceDirectories(path.substr(0, cut))) return false;
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}
