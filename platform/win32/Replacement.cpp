#include "platform/win32/Replacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/Io.h"

namespace {

mode_t NewFileBits() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string LastName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Open(const char* target) { return Open(target, Rules{}); }

bool FileReplacement::Open(const char* target, const Rules& rules) {
  Abandon();
  failed_ = Failure::None;
  target_ = target;
  // An empty path names no file: the new one would land in the current folder.
  if (target_.empty()) {
    IoSetErrno(ENOENT);
    return false;
  }
  if (rules.throughLink) {
    // A link that leads nowhere, like a target that does not exist yet, is the name given.
    std::string resolved = CanonicalPath(target);
    if (!resolved.empty()) target_ = resolved;
  }
  struct stat st;
  bool exists = ::stat(target_.c_str(), &st) == 0;
  bool refused = exists && (S_ISDIR(st.st_mode) || (rules.refuseReadOnly && (st.st_mode & S_IWUSR) == 0) ||
                            (rules.ownFile && !S_ISREG(st.st_mode)));
  if (refused) {
    IoSetErrno(EACCES);
    return false;
  }
  std::string folder = FolderOf(target_.c_str());
  handle_ = rules.ownFile ? FileCreateUnique(folder, LastName(target_) + ".", "", path_)
                          : FileCreateTemporary(folder, path_, true);
  if (handle_ < 0) return false;
  // Root writing a file of another user's (a link into their folder, settings kept in
  // their home) leaves it theirs: they could no longer read their own file otherwise.
  if (rules.ownFile && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
    (void)::fchown(handle_, st.st_uid, st.st_gid);
  mode_t bits = rules.bits == Rules::Bits::Fixed ? rules.fixedBits : exists ? st.st_mode & 07777 : NewFileBits();
  // A file system that keeps no permissions (a FAT stick) leaves the new file its
  // owner's only: that is no failure of the replacement.
  if (rules.bits != Rules::Bits::Caller) ::fchmod(handle_, bits);
  return true;
}

bool FileReplacement::Finish(const std::function<bool()>& beforeRename) {
  if (handle_ < 0) {
    failed_ = Failure::Commit;
    IoSetErrno(EBADF);
    return false;
  }
  bool durable = FileCommit(handle_);
  int handle = handle_;
  handle_ = -1;
  durable = FileClose(handle) && durable;
  if (!durable) {
    failed_ = Failure::Commit;
    Abandon();
    return false;
  }
  // The target was checked when the new file was made.
  if ((beforeRename && !beforeRename()) || !ReplaceFile(path_.c_str(), target_.c_str(), true)) {
    failed_ = Failure::Replace;
    Abandon();
    return false;
  }
  path_.clear();
  return true;
}

void FileReplacement::Abandon() {
  if (handle_ < 0 && path_.empty()) return;
  int error = IoLastErrno();
  if (handle_ >= 0) FileClose(handle_);
  handle_ = -1;
  // The new file is ours whatever bits it was given (a umask that takes the owner's
  // write leaves it read-only, which the file layer refuses to remove); the file layer's
  // removal still opens a read-only folder that was opened to make it.
  if (!path_.empty() && ::unlink(path_.c_str()) != 0) UnlinkFile(path_.c_str());
  path_.clear();
  IoSetErrno(error);
}
