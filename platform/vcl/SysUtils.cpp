#include "platform/vcl/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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
  // EEXIST still counts as success if the folder appeared after the check above; a plain file of
  // that name does not.
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

std::string ExpandFileName(const std::string& path) {
  if (path.empty()) return path;
  std::string full = path;
  if (full[0] != '/') {
    std::string here(4096, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr) return path;
    full = std::string(here.c_str()) + "/" + path;
  }
  std::vector<std::string> steps;
  for (size_t start = 0; start <= full.size();) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string step = full.substr(start, end - start);
    if (step == "..") {
      // At the root there is nothing to remove: "/../a/./b" gives "/a/b".
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& step : steps) result += "/" + step;
  return result.empty() ? "/" : result;
}
