#include "platform/win32/RegistryHive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/win32/Io.h"
#include "platform/win32/Replacement.h"

namespace reg {

namespace {

// A hive larger than this is not a settings file of ours; it is refused as damaged
// rather than read into memory.
constexpr off_t kMaxHiveBytes = 64 * 1024 * 1024;

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A file in the way of the folder leaves no hive to keep: its writing will say why.
    if (errno != ENOENT && errno != ENOTDIR) id.error = errno;
    return id;
  }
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
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string Reason(int error) { return error ? std::strerror(error) : "short write"; }

}  // namespace

std::string DamagedCopyName(const std::string& path, std::time_t when, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string name = path + stamp;
  if (attempt > 1) {
    name += '-';
    name += std::to_string(attempt);
  }
  return name;
}

void Hive::Refresh() {
  // What could not be read stays as it is, and unread, for the rest of the run.
  if (held) return;
  FileIdentity now = Identify(path);
  if (loaded && now == identity) return;
  loaded = true;
  identity = now;
  root = Key();
  damaged = false;
  if (!now.exists && now.error == 0) return;
  std::string text, why;
  Reading reading = now.regular ? ReadAll(text, why) : Reading::Unreadable;
  if (now.error != 0)
    why = std::strerror(now.error);
  else if (!now.regular)
    why = "not a regular file";
  if (reading == Reading::Unreadable) {
    held = true;
    std::fprintf(stderr,
                 "tarnova: settings file %s cannot be read (%s); this run uses the default settings and leaves the "
                 "file as it is\n",
                 path.c_str(), why.c_str());
    return;
  }
  Key parsed;
  if (reading == Reading::TooLarge || !Parse(text, rootName, parsed, why)) {
    damaged = true;
    std::fprintf(stderr,
                 "tarnova: settings file %s is damaged (%s); it is taken as empty and kept aside under a dated name "
                 "when the settings are next written\n",
                 path.c_str(), why.c_str());
    return;
  }
  root = std::move(parsed);
}

Hive::Reading Hive::ReadAll(std::string& text, std::string& why) {
  // Not blocking: a pipe put in the file's place since it was looked at must not hang
  // the program in the opening.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return Reading::Unreadable;
  }
  Reading reading = Reading::Whole;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    reading = Reading::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    reading = Reading::Unreadable;
  } else if (st.st_size > kMaxHiveBytes) {
    why = "too large";
    reading = Reading::TooLarge;
  }
  char buf[65536];
  while (reading == Reading::Whole) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      reading = Reading::Unreadable;
    }
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > static_cast<size_t>(kMaxHiveBytes)) {
      why = "too large";
      reading = Reading::TooLarge;
    }
  }
  ::close(fd);
  return reading;
}

bool Hive::Save() {
  if (held) return false;
  std::string why;
  if (Write(why)) return true;
  if (!writeFailureSaid) {
    writeFailureSaid = true;
    std::fprintf(stderr, "tarnova: settings file %s cannot be written (%s); the settings of this run are not kept\n",
                 path.c_str(), why.c_str());
  }
  return false;
}

bool Hive::KeepDamagedAside(const std::string& file, std::string& why) {
  std::time_t now = std::time(nullptr);
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    std::string aside = DamagedCopyName(file, now, attempt);
    // Never over an earlier copy: each damaged file keeps what it held.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) {
      why = std::strerror(errno);
      return false;
    }
    // A file system that cannot rename without replacing: a name nobody holds yet.
    struct stat st;
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(file.c_str(), aside.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
  }
  why = "no free name to keep the damaged file";
  return false;
}

bool Hive::Write(std::string& why) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!MakeDirs(dir)) {
    why = Reason(errno);
    return false;
  }
  // A hive behind a link (a dotfiles set-up) keeps its link: the file it leads to is
  // written. The settings are the user's alone, and the program may rewrite them even
  // where their bits say read-only.
  FileReplacement::Rules rules;
  rules.ownFile = true;
  rules.throughLink = true;
  rules.refuseReadOnly = false;
  rules.bits = FileReplacement::Rules::Bits::Fixed;
  rules.fixedBits = 0600;
  FileReplacement replacement;
  std::string text = Format(root, rootName);
  bool ok = replacement.Open(path.c_str(), rules) &&
            FileWrite(replacement.Handle(), text.data(), text.size()) == static_cast<std::int64_t>(text.size());
  // What we could not read is kept for a person to look at, not silently replaced.
  std::string asideWhy;
  ok = ok && replacement.Finish([&] {
    return !damaged || !Identify(replacement.Target()).regular || KeepDamagedAside(replacement.Target(), asideWhy);
  });
  if (!ok) {
    why = asideWhy.empty() ? Reason(IoLastErrno()) : asideWhy;
    return false;
  }
  damaged = false;
  identity = Identify(path);
  return true;
}

}  // namespace reg
