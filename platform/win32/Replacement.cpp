#include "platform/win32/Replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/win32/Io.h"

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Open(const char* target) {
  Abandon();
  failed_ = Failure::None;
  if (!target_.Resolve(target)) return false;
  // A link in the target's place is replaced, never written through; outside a run's
  // top folders it is judged by what it names, as ever.
  struct stat st;
  if (::fstatat(target_.Folder(), target_.Name(), &st, target_.Beneath() ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
      (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0))) {
    IoSetErrno(EACCES);
    return false;
  }
  handle_ = FileCreateTemporaryBeside(target_, name_, true);
  return handle_ >= 0;
}

bool FileReplacement::Finish() {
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
  if (!ReplaceFromBeside(target_, name_)) {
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
  if (!name_.empty()) UnlinkBeside(target_, name_);
  name_.clear();
  IoSetErrno(error);
}
