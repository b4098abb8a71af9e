/*
 * Keeps a key tree in memory in step with one file on disk. Refresh compares the file's stat data
 * with what was remembered from the last load or save and parses again only when they differ,
 * while Save formats the whole tree and swaps it in by rename. Both share the damaged flag: a
 * failed read sets it, and the next successful save clears it. Call Refresh before changing root,
 * because Save writes root as it stands, over whatever the file then holds.
 */
#include "platform/win32/RegistryHive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace reg {

namespace {

// A hive larger than this is not a settings file of ours; it is refused as damaged
// rather than read into memory.
constexpr off_t kMaxHiveBytes = 64 * 1024 * 1024;

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.regular = S_ISREG(st.st_mode);
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

void Hive::Refresh() {
  FileIdentity now = Identify(path);
  if (loaded && now == identity) return;
  loaded = true;
  // Taken before the read, so a change made while reading shows up as a difference at the next
  // call.
  identity = now;
  root = Key();
  damaged = false;
  if (!now.exists) return;
  std::string text, why;
  if (!ReadAll(text, why)) {
    Warn(why);
    return;
  }
  // Parsed into a separate key, since a text that fails halfway would otherwise leave root partly
  // filled.
  Key parsed;
  if (!Parse(text, rootName, parsed, why)) {
    Warn(why);
    return;
  }
  root = std::move(parsed);
}

bool Hive::ReadAll(std::string& text, std::string& why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxHiveBytes;
  if (!ok) why = "not a regular file of a reasonable size";
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Checked again while reading because the file can grow after fstat.
    if (text.size() > static_cast<size_t>(kMaxHiveBytes)) {
      why = "too large";
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

void Hive::Warn(const std::string& why) {
  damaged = true;
  std::fprintf(stderr, "tarnova: registry hive %s cannot be read (%s); it is taken as empty\n", path.c_str(),
               why.c_str());
}

bool Hive::Save() {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!MakeDirs(dir)) return false;
  // Beside the hive, because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  std::string text = Format(root, rootName);
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  ok = ::close(fd) == 0 && ok;
  // What we could not read is kept for a person to look at, not silently replaced.
  if (ok && damaged && Identify(path).regular) ::rename(path.c_str(), (path + ".damaged").c_str());
  ok = ok && ::rename(name.data(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(name.data());
    return false;
  }
  damaged = false;
  // Remembering the new file's identity keeps the next Refresh from parsing our own write again.
  identity = Identify(path);
  return true;
}

}  // namespace reg
