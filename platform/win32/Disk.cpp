/*
 * Numbers paths in the order they are first asked for and turns a number back into its path to
 * query free space. Entries are never removed, so a number stays valid while the process runs.
 */
#include "platform/win32/Disk.h"

#include <sys/statvfs.h>

#include <mutex>
#include <vector>

namespace {
std::mutex g_lock;
std::vector<std::string> g_paths;
}  // namespace

int DriveNumberOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i] == path) return static_cast<int>(i) + 1;
  g_paths.push_back(path);
  return static_cast<int>(g_paths.size());
}

std::int64_t DiskFree(int drive) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (drive < 1 || static_cast<size_t>(drive) > g_paths.size()) return -1;
    // Copied so that statvfs runs without the lock.
    path = g_paths[static_cast<size_t>(drive) - 1];
  }
  struct statvfs st;
  if (statvfs(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}
