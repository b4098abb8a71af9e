#include "platform/win32/Replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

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

std::string FileReplacement::OwnFilePrefix(const std::string& lastName) {
  static const std::string mark = ".tarnova-";
  // A folder entry holds at most NAME_MAX bytes: a target named near that limit could
  // otherwise never be saved.
  const std::size_t room = NAME_MAX - mark.size() - 6;
  return lastName.substr(0, room) + mark;
}

bool FileReplacement::Open(const char* target) { return Open(target, Rules{}); }

bool FileReplacement::Open(const char* target, const Rules& rules) {
  Abandon();
  failed_ = Failure::None;
  targetPath_ = target;
  // An empty path names no file: the new one would land in the current folder.
  if (targetPath_.empty()) {
    IoSetErrno(ENOENT);
    return false;
  }
  if (rules.throughLink) {
    // A link that leads nowhere, like a target that does not exist yet, is the name given.
    std::string resolved = CanonicalPath(target);
    if (!resolved.empty()) targetPath_ = resolved;
  }
  if (!target_.Resolve(targetPath_.c_str())) return false;
  // A link in the target's place is replaced, never written through (unless the rules
  // say it is to be followed, done above); outside a run's top folders it is judged by
  // what it names, as ever.
  struct stat st;
  bool exists = ::fstatat(target_.Folder(), target_.Name(), &st, target_.Beneath() ? AT_SYMLINK_NOFOLLOW : 0) == 0;
  bool refused =
      exists && (S_ISDIR(st.st_mode) || (rules.refuseReadOnly && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) ||
                 (rules.ownFile && !S_ISREG(st.st_mode)));
  if (refused) {
    IoSetErrno(EACCES);
    return false;
  }
  if (rules.ownFile) {
    // Named by its whole path, which the calls through the folder's handle take as it is.
    handle_ = FileCreateUnique(FolderOf(targetPath_.c_str()), OwnFilePrefix(LastName(targetPath_)), "", name_);
  } else {
    handle_ = FileCreateTemporaryBeside(target_, name_, true);
  }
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
  if ((beforeRename && !beforeRename()) || !ReplaceFromBeside(target_, name_)) {
    failed_ = Failure::Replace;
    Abandon();
    return false;
  }
  name_.clear();
  return true;
}

void FileReplacement::Abandon() {
  if (handle_ < 0 && name_.empty()) return;
  int error = IoLastErrno();
  if (handle_ >= 0) FileClose(handle_);
  handle_ = -1;
  // The new file is ours whatever bits it was given (a umask that takes the owner's
  // write leaves it read-only): it is removed by its name in the folder's handle, which
  // the file layer's read-only rule does not stop.
  if (!name_.empty()) UnlinkBeside(target_, name_);
  name_.clear();
  IoSetErrno(error);
}
